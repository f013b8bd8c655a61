/*
 * Checks Matrix printing to exact text in plain, MATLAB-like and LaTeX-like layouts, given either
 * a number of decimals or a printf format, and SaveAs writing that text to a file. It also checks
 * products of a matrix with real and complex vectors, element-wise multiplication and CastFrom.
 * Mismatched shapes, and shapes whose element count cannot be counted, are refused by throwing
 * after a message on standard error.
 */
#include "zet/math/Matrix.h"
#include "support/FileContents.h"
#include "support/ScopedNotificationType.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace zet;

namespace
{
// Rows are [1 2.5] and [-3 4].
Matrix<double> twoByTwo()
{
    Matrix<double> m(2, 2, 0.0);
    m(0, 0) = 1;
    m(0, 1) = 2.5;
    m(1, 0) = -3;
    m(1, 1) = 4;
    return m;
}

Matrix<float> oneByThree()
{
    Matrix<float> m(1, 3, 0.0f);
    m(0, 0) = 0.5f;
    m(0, 1) = -1234.5f;
    m(0, 2) = 0.001f;
    return m;
}

// "\noalign{\smallskip} " is 21 characters, so this indent lines up the first LaTeX row with the
// later rows that begin with it.
std::string const latexFirstRow(21, ' ');

TEST(MatrixPrinting, ExactLayouts)
{
    struct Case
    {
        char const* what;
        std::function<void(std::ostream&)> print;
        std::string expected;
    };
    Matrix<double> const a = twoByTwo();
    Matrix<double> const empty;
    Matrix<float> const row = oneByThree();
    // Each case names the call, prints into a fresh stream and gives the whole expected text; a 0
    // x 0 matrix prints only its frame, and "name = " appears only for a non-empty name.
    std::vector<Case> const cases = {
        {"Print, named", [&](std::ostream& out) { a.Print(out, 2, "A"); },
         "matrix 2 x 2\nA = \n1.00 2.50 \n-3.00 4.00 \n"},
        {"PrintMatlabLike, named", [&](std::ostream& out) { a.PrintMatlabLike(out, 2, "A"); },
         "% matrix 2 x 2\nA = [ ...\n1.00 2.50 ; ...\n-3.00 4.00 ; ...\n...\n]; \n"},
        {"PrintLatexLike, named", [&](std::ostream& out) { a.PrintLatexLike(out, 2, "A"); },
         "\\begin{equation}\n\\begin{pmatrix}\nA = \n\\begin{array}{cc}\n" + latexFirstRow +
             "1.00  & 2.50  \\\\ \n\\noalign{\\smallskip} -3.00  & 4.00  \\\\ \n"
             "\\end{array}\n\\end{pmatrix}\n\\end{equation}\n"},
        {"Print, 0 x 0", [&](std::ostream& out) { empty.Print(out, 3, ""); }, "matrix 0 x 0\n"},
        {"PrintMatlabLike, 0 x 0", [&](std::ostream& out) { empty.PrintMatlabLike(out, 3, ""); },
         "% matrix 0 x 0\n[ ...\n...\n]; \n"},
        {"PrintLatexLike, 0 x 0", [&](std::ostream& out) { empty.PrintLatexLike(out, 3, ""); },
         "\\begin{equation}\n\\begin{pmatrix}\n\\begin{array}{}\n\\end{array}\n\\end{pmatrix}\n\\end{equation}\n"},
        {"Print, format", [&](std::ostream& out) { row.Print(out, String("%.1e"), "row"); },
         "matrix 1 x 3\nrow = \n5.0e-01 -1.2e+03 1.0e-03 \n"},
        {"PrintMatlabLike, format", [&](std::ostream& out) { row.PrintMatlabLike(out, String("%g"), ""); },
         "% matrix 1 x 3\n[ ...\n0.5 -1234.5 0.001 ; ...\n...\n]; \n"},
        {"PrintLatexLike, format", [&](std::ostream& out) { row.PrintLatexLike(out, String("%.0f"), "r"); },
         "\\begin{equation}\n\\begin{pmatrix}\nr = \n\\begin{array}{ccc}\n" + latexFirstRow +
             "0  & -1234  & 0  \\\\ \n\\end{array}\n\\end{pmatrix}\n\\end{equation}\n"},
        // No decimals asks for the shortest text of six significant digits.
        {"Print, no decimals", [&](std::ostream& out) { a.Print(out, 0, ""); }, "matrix 2 x 2\n1 2.5 \n-3 4 \n"},
    };
    for (auto const& c : cases)
    {
        std::ostringstream out;
        c.print(out);
        EXPECT_EQ(out.str(), c.expected) << c.what;
    }
}

TEST(MatrixPrinting, SaveAsReplacesTheFileWithThePrintedText)
{
    zet::test::TemporaryDirectory directory;
    std::string const path = directory / "a.txt";
    // 500 bytes is longer than either printed text, so a leftover tail would show if SaveAs did
    // not replace the old content.
    zet::test::WriteAllBytes(path, std::vector<unsigned char>(500, 'x'));
    Matrix<double> const a = twoByTwo();

    ASSERT_TRUE(a.SaveAs(File(path.c_str()), 1, "A"));
    auto bytes = zet::test::ReadAllBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "matrix 2 x 2\nA = \n1.0 2.5 \n-3.0 4.0 \n");

    ASSERT_TRUE(a.SaveAs(File(path.c_str()), String("%.0f"), ""));
    bytes = zet::test::ReadAllBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "matrix 2 x 2\n1 2 \n-3 4 \n");

    // A missing directory makes SaveAs return false rather than throw.
    EXPECT_FALSE(a.SaveAs(File((directory / "missing/a.txt").c_str()), 1, "A"));
}

TEST(MatrixProducts, MatrixTimesVector)
{
    Matrix<double> m(2, 3, 0.0);
    double const values[] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(values), std::end(values), m.GetData());
    Vector<double> in(3);
    in[0] = 1;
    in[2] = -1;

    // out starts with 7 elements and is resized to 2; row 0 is 1*1 + 2*0 + 3*(-1) = -2 and row 1
    // is 4 - 6 = -2.
    Vector<double> out(7);
    m.Multiply(out, in);
    ASSERT_EQ(out.Size(), 2u);
    EXPECT_EQ(out[0], -2.0);
    EXPECT_EQ(out[1], -2.0);

    // A matrix output is reshaped from 5 x 5 to a 2 x 1 column.
    Matrix<double> column(5, 5, 9.0);
    m.Multiply(column, in);
    EXPECT_EQ(column.GetNumRows(), 2u);
    EXPECT_EQ(column.GetNumColumns(), 1u);
    EXPECT_EQ(column(1, 0), -2.0);

    // The product may replace its own input.
    Matrix<double> const square = twoByTwo();
    Vector<double> v(2);
    v[0] = 1;
    v[1] = 2;
    // v = (1, 2) gives 1 + 2.5*2 = 6 and -3 + 4*2 = 5, so each row must use the input before it is
    // overwritten.
    square.Multiply(v, v);
    EXPECT_EQ(v[0], 6.0);
    EXPECT_EQ(v[1], 5.0);

    // With no columns, each of the 2 rows sums nothing and gives 0.
    Matrix<float> const noColumns(2, 0, 0.0f);
    Vector<float> sums;
    noColumns.Multiply(sums, Vector<float>());
    ASSERT_EQ(sums.Size(), 2u);
    EXPECT_EQ(sums[1], 0.0f);
}

TEST(MatrixProducts, ComplexVector)
{
    Matrix<float> m(2, 2, 0.0f);
    m(0, 0) = 1;
    m(0, 1) = 2;
    m(1, 0) = 3;
    m(1, 1) = 4;
    Vector<std::complex<float>> in(2);
    in[0] = {1, 1};
    in[1] = {0, 2};
    Vector<std::complex<float>> out;
    // Row 0 is 1(1+i) + 2(2i) = 1+5i and row 1 is 3(1+i) + 4(2i) = 3+11i.
    m.Multiply(out, in);
    ASSERT_EQ(out.Size(), 2u);
    EXPECT_EQ(out[0], std::complex<float>(1, 5));
    EXPECT_EQ(out[1], std::complex<float>(3, 11));
}

TEST(MatrixProducts, ElementWiseAndConversion)
{
    Matrix<double> a = twoByTwo();
    // Each element is squared: 2.5 becomes 6.25 and -3 becomes 9.
    a.ElementWiseMultiply(twoByTwo());
    EXPECT_EQ(a(0, 1), 6.25);
    EXPECT_EQ(a(1, 0), 9.0);

    Matrix<double> wide;
    wide.CastFrom(oneByThree());
    EXPECT_EQ(wide.GetNumRows(), 1u);
    EXPECT_EQ(wide.GetNumColumns(), 3u);
    // The float 0.001f widens to a double that differs from 0.001.
    EXPECT_EQ(wide(0, 2), static_cast<double>(0.001f));
}

TEST(MatrixProducts, MismatchedSizesAreRefused)
{
    ScopedNotificationType const toStandardError(ConsoleLog::NotificationType::StandardError);
    Matrix<double> a = twoByTwo();
    Vector<double> tooShort(1);
    Vector<double> out;
    testing::internal::CaptureStderr();
    // The ScopedNotificationType sends the message to standard error, where it is captured before
    // the throw is checked.
    EXPECT_THROW(a.Multiply(out, tooShort), Exception);
    EXPECT_THROW(a.ElementWiseMultiply(Matrix<double>(1, 3, 1.0)), Exception);
    std::string const printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cannot multiply a 2 x 2 matrix by a vector of 1 values"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Cannot multiply a 2 x 2 matrix element by element with a 1 x 3 matrix"),
              std::string::npos)
        << printed;
    // The refused element-wise product leaves a unchanged.
    EXPECT_EQ(a(1, 1), 4.0);
}

TEST(MatrixProducts, ShapesTooLargeToCountAreOutOfMemory)
{
    ScopedNotificationType const toStandardError(ConsoleLog::NotificationType::StandardError);
    testing::internal::CaptureStderr();
    // 2^40 rows by 2^40 columns is 2^80 elements, which overflows a 64-bit count and is reported
    // as out of memory.
    EXPECT_THROW(Matrix<float>(1ULL << 40, 1ULL << 40, 0.0f), Exception);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("out of memory occured"), std::string::npos);
}
} // namespace
