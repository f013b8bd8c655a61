/*
 * Checks writing MAT-files from Matrix and AudioBuffer in two ways: reading them back with
 * scipy.io.loadmat in a python3 subprocess, and comparing exact bytes of the header, element tags,
 * name and column-major data. The scipy tests skip when no python3 with scipy is found. loadScript
 * prints, per file, a variable count, a "name dtype rows columns" line and hex float values, which
 * loadWithScipy parses in the order of the paths. The layout tests also cover refusals: an
 * existing file makes the write throw, and an oversize dimension makes it return false without
 * creating a file.
 */
#include "zet/containers/AudioBuffer.h"
#include "zet/math/MatlabFile.h"
#include "zet/math/Matrix.h"
#include "support/RunProgram.h"
#include "support/FileContents.h"
#include "support/ScopedNotificationType.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/Date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace zet;

namespace
{
/** A python3 that has scipy (the one on PATH, else Debian's), or empty. */
std::string const& pythonWithScipy()
{
    // The function-local static runs this search once per process; PATH entries are tried in
    // order, then /usr/bin/python3, and the first executable one that imports scipy.io is kept.
    static std::string const found = [] {
        std::vector<std::string> candidates;
        // An unset PATH gives an empty stream, leaving only the fixed candidate.
        std::istringstream path(getenv("PATH") != nullptr ? getenv("PATH") : "");
        for (std::string directory; std::getline(path, directory, ':');)
            candidates.push_back(directory + "/python3");
        candidates.push_back("/usr/bin/python3");
        for (auto const& candidate : candidates)
            if (access(candidate.c_str(), X_OK) == 0 &&
                zet::test::RunProgram(candidate, {"-c", "import scipy.io"}).status == 0)
                return candidate;
        return std::string();
    }();
    return found;
}

// For each file, prints its one variable as "name type rows columns" and then its
// values row by row, exactly.
char const* const loadScript = R"(
import sys
import scipy.io
for path in sys.argv[1:]:
    variables = [(name, value) for name, value in scipy.io.loadmat(path).items() if not name.startswith('__')]
    print(len(variables))
    for name, value in variables:
        print(name, value.dtype, *value.shape)
        for row in value:
            for item in row:
                print(float(item).hex())
)";

struct Variable
{
    std::string name;
    unsigned long long rows = 0;
    unsigned long long columns = 0;
    std::vector<double> rowMajor;
};

/** What scipy.io.loadmat finds in each file, which must hold one double variable. Run
    once for all files, since starting python and scipy is slow. */
std::vector<Variable> loadWithScipy(std::vector<std::string> const& paths)
{
    // After -c the script, the remaining arguments become sys.argv[1:], one per file.
    std::vector<std::string> arguments = {"-c", loadScript};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    auto const result = zet::test::RunProgram(pythonWithScipy(), arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream out(result.out);
    std::vector<Variable> variables;
    // Parsing follows the printed order, so variables[k] belongs to paths[k].
    for (std::size_t file = 0; file < paths.size(); ++file)
    {
        int count = 0;
        out >> count;
        EXPECT_EQ(count, 1) << paths[file];
        Variable variable;
        std::string type;
        out >> variable.name >> type >> variable.rows >> variable.columns;
        EXPECT_EQ(type, "float64") << paths[file];
        // A 0 x 0 variable has no values, so nothing more is read for it.
        variable.rowMajor.resize(variable.rows * variable.columns);
        for (double& value : variable.rowMajor)
        {
            std::string text;
            out >> text;
            // float.hex text is read back by strtod to the same double, so later comparisons can
            // be exact.
            value = std::strtod(text.c_str(), nullptr);
        }
        variables.push_back(variable);
    }
    return variables;
}

class MatlabFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (pythonWithScipy().empty())
            GTEST_SKIP() << "no python3 with scipy (Debian package python3-scipy) to read MAT-files back";
    }

    zet::test::TemporaryDirectory directory;
};

// Element i in storage order is ±(i + 0.1) with alternating sign: 0.1, -1.1, 2.1, -3.1 and so on,
// so each position is distinct.
Matrix<double> counting(unsigned long long rows, unsigned long long columns)
{
    Matrix<double> m(rows, columns, 0.0);
    for (unsigned long long i = 0; i < m.GetNumElements(); ++i)
        m.GetData()[i] = (i % 2 == 0 ? 1.0 : -1.0) * (static_cast<double>(i) + 0.1);
    return m;
}

TEST_F(MatlabFileTest, ScipyReadsBackNameShapeAndValues)
{
    struct Case
    {
        std::string name;
        unsigned long long rows;
        unsigned long long columns;
    };
    // Names of eight and nine characters sit on either side of the 8-byte padding boundary of the
    // name element.
    std::vector<Case> const cases = {{"empty", 0, 0},
                                     {"m", 3, 2},
                                     {"eightchr", 1, 4},
                                     {"ninechars", 4, 1},
                                     {"x", 70, 1000}}; // values over several write blocks
    std::vector<std::string> paths;
    for (auto const& c : cases)
    {
        paths.push_back(directory / (c.name + ".mat"));
        ASSERT_TRUE(counting(c.rows, c.columns).SaveAsMatFile(File(paths.back().c_str()), c.name, false)) << c.name;
    }
    auto const variables = loadWithScipy(paths);
    ASSERT_EQ(variables.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        auto const& c = cases[k];
        auto const& read = variables[k];
        Matrix<double> const m = counting(c.rows, c.columns);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.rows, c.rows) << c.name;
        EXPECT_EQ(read.columns, c.columns) << c.name;
        ASSERT_EQ(read.rowMajor.size(), m.GetNumElements()) << c.name;
        for (unsigned long long i = 0; i < m.GetNumElements(); ++i)
            ASSERT_EQ(read.rowMajor[i], m.GetData()[i]) << c.name << " element " << i;
    }
}

TEST_F(MatlabFileTest, FloatMatricesAndAudioBuffersAreSavedAsDoubles)
{
    Matrix<float> small(2, 2, 0.25f);
    small(1, 0) = 0.1f;
    std::string const matrixPath = directory / "f.mat";
    ASSERT_TRUE(small.SaveAsMatFile(File(matrixPath.c_str()), "f", false));

    AudioBuffer buffer(3, 1500);
    for (unsigned int channel = 0; channel < 3; ++channel)
        for (unsigned int i = 0; i < 1500; ++i)
            buffer.GetWritePointer(channel)[i] = static_cast<float>(channel) - static_cast<float>(i) / 1500.0f;
    std::string const bufferPath = directory / "buffer.mat";
    ASSERT_TRUE(buffer.SaveAsMatFile(File(bufferPath.c_str()), "samples"));

    auto const variables = loadWithScipy({matrixPath, bufferPath});
    ASSERT_EQ(variables.size(), 2u);
    // The float 0.1f is saved as its widened double, and (1,0) of the 2 x 2 matrix is at row-major
    // index 2.
    EXPECT_EQ(variables[0].rowMajor, (std::vector<double>{0.25, 0.25, static_cast<double>(0.1f), 0.25}));
    Variable const& samples = variables[1];
    EXPECT_EQ(samples.name, "samples");
    EXPECT_EQ(samples.rows, 3u);
    EXPECT_EQ(samples.columns, 1500u);
    ASSERT_EQ(samples.rowMajor.size(), 4500u);
    // Channels become rows and samples columns, so channel c, sample i is row-major index c*1500 +
    // i.
    for (unsigned int channel = 0; channel < 3; ++channel)
        for (unsigned int i = 0; i < 1500; ++i)
            ASSERT_EQ(samples.rowMajor[channel * 1500 + i], buffer.GetReadPointer(channel)[i]) << channel << " " << i;
}

// Reads a little-endian 32-bit word starting at byte at.
std::uint32_t le32(std::vector<unsigned char> const& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The header text is padded with spaces to the 116 bytes that the MAT-file header gives it.
std::string headerFor(Date const& date)
{
    char text[128];
    std::snprintf(text, sizeof(text), "Created by Halvo - Linux - %02d/%02d/%04d - %02dh%02dm%02ds", date.GetDay(),
                  date.GetMonth(), date.GetYear(), date.GetHours(), date.GetMinutes(), date.GetSeconds());
    std::string header = text;
    header.resize(116, ' ');
    return header;
}

TEST(MatlabFileLayout, ElementsPaddingAndPatchedSize)
{
    zet::test::TemporaryDirectory directory;
    std::string const path = directory / "m.mat";
    long long const before = Date::CurrentTimeMillis();
    ASSERT_TRUE(MatlabFile::WriteToMatFile(File(path.c_str()), counting(3, 2), "ninechars", false));
    long long const after = Date::CurrentTimeMillis();
    auto const bytes = zet::test::ReadAllBytes(path);
    ASSERT_EQ(bytes.size(), 128u + 8 + 112);

    std::string const header(bytes.begin(), bytes.begin() + 116);
    bool dated = false;
    // The header holds whole seconds, so every second from before to after is tried; with before
    // 1000500 and after 1001200 the moments are 1000500 and 1001500 capped to 1001200, covering
    // seconds 1000 and 1001.
    for (long long moment = before; moment <= after + 999 && !dated; moment += 1000)
        dated = header == headerFor(Date(std::min(moment, after)));
    EXPECT_TRUE(dated) << header;
    // An 8-byte field of spaces, then version bytes 0x00 0x01 and the "IM" endian indicator.
    EXPECT_EQ(std::string(bytes.begin() + 116, bytes.begin() + 128), std::string("        \x00\x01IM", 12));

    // A matrix tag of type 14 and 112 bytes: array flags (type 6, 8 bytes, class 6), dimensions
    // (type 5, 8 bytes, 3 by 2) and name (type 1, 9 bytes). 112 is 16 + 16 + (8 + 16) + (8 + 48).
    std::vector<std::uint32_t> const words = {14, 112, 6, 8, 6, 0, 5, 8, 3, 2, 1, 9};
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(le32(bytes, 128 + 4 * i), words[i]) << "word " << i;
    // The nine-byte name is padded to 16 bytes.
    EXPECT_EQ(std::string(bytes.begin() + 176, bytes.begin() + 192), "ninechars       ");
    EXPECT_EQ(le32(bytes, 192), 9u);
    // Type 9 holds doubles, and 48 bytes are six of them.
    EXPECT_EQ(le32(bytes, 196), 48u);
    // Column after column: (0,0) (1,0) (2,0) (0,1) ...
    double const expected[] = {0.1, 2.1, 4.1, -1.1, -3.1, -5.1};
    for (std::size_t i = 0; i < 6; ++i)
    {
        double value;
        std::memcpy(&value, bytes.data() + 200 + 8 * i, 8);
        EXPECT_EQ(value, expected[i]) << "value " << i;
    }
}

TEST(MatlabFileLayout, NameOfEightBytesHasNoPadding)
{
    zet::test::TemporaryDirectory directory;
    std::string const path = directory / "m.mat";
    ASSERT_TRUE(MatlabFile::WriteToMatFile(File(path.c_str()), Matrix<double>(), "eightchr", false));
    auto const bytes = zet::test::ReadAllBytes(path);
    // 56 is 16 of flags, 16 of dimensions, 8 + 8 of name with no padding, and an 8-byte data tag.
    ASSERT_EQ(bytes.size(), 128u + 8 + 56);
    EXPECT_EQ(le32(bytes, 132), 56u);
    EXPECT_EQ(std::string(bytes.begin() + 176, bytes.begin() + 184), "eightchr");
    EXPECT_EQ(le32(bytes, 184), 9u);
    // A 0 x 0 matrix has a data element of zero bytes.
    EXPECT_EQ(le32(bytes, 188), 0u);
}

TEST(MatlabFileLayout, RefusedWrites)
{
    ScopedNotificationType const toStandardError(ConsoleLog::NotificationType::StandardError);
    zet::test::TemporaryDirectory directory;
    std::string const existing = directory / "old.mat";
    zet::test::WriteAllBytes(existing, {'o', 'l', 'd'});
    testing::internal::CaptureStderr();
    // With the last argument false, an existing file makes the write throw, and the old three
    // bytes stay.
    EXPECT_THROW(MatlabFile::WriteToMatFile(File(existing.c_str()), counting(1, 1), "x", false), Exception);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File already exists \"" + existing + "\""),
              std::string::npos);
    EXPECT_EQ(zet::test::ReadAllBytes(existing).size(), 3u);

    // Dimensions are 32-bit fields: a larger one cannot be described, and nothing is written.
    std::string const huge = directory / "huge.mat";
    // The matrix has 0 rows, so it holds no data, yet 2^31 columns does not fit the dimension
    // field and the call returns false.
    EXPECT_FALSE(MatlabFile::WriteToMatFile(File(huge.c_str()), Matrix<double>(0, 1ULL << 31, 0.0), "x", true));
    EXPECT_FALSE(std::filesystem::exists(huge));
}
} // namespace
