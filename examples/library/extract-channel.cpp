// Writes one channel of an audio file into a mono WAV file, read and written with the zet
// library block by block, so that memory stays small whatever the file's length.
#include <zet/zet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
// WAV holds 8, 16 and 24-bit integers and 32-bit floats: the smallest of them that keeps
// every sample of the input.
int wavBitsFor(zet::AudioFileReader const& reader)
{
    int const bits = reader.GetBitsPerSample();
    if (reader.IsFloatingPoint() || bits > 24)
        return 32;
    return bits <= 8 ? 8 : bits <= 16 ? 16 : 24;
}

// 1 to numChannels, or 0 when text is not such a number.
unsigned int channelNumber(std::string const& text, unsigned int numChannels)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return 0;
    unsigned long const number = std::stoul(text);
    return number <= numChannels ? static_cast<unsigned int>(number) : 0;
}

int fail(std::string const& message)
{
    std::cerr << "extract-channel: " << message << "\n";
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: extract-channel <audio file> <channel, from 1> <output.wav>\n";
        return 2;
    }
    // A zet::Exception prints its own message when it is made. On standard error that
    // message is this program's report; NotificationType::Silent would drop it, for a
    // program that reports e.what() itself.
    zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError);
    try
    {
        // Throws for a missing or unreadable file; null only for an empty path.
        auto const reader = zet::AudioFileReader::CreateReaderFor(zet::File(argv[1]));
        if (reader == nullptr)
            return fail("no input file named");
        unsigned int const channel = channelNumber(argv[2], reader->GetNumChannels());
        if (channel == 0)
            return fail(std::string("no channel ") + argv[2] + " in a file of " +
                        std::to_string(reader->GetNumChannels()) + " channels");

        // Throws for a refused rate or depth, or an output that exists already (false: an
        // existing file is never replaced); null when the file cannot be created. Left
        // unfinished, the writer completes the file with what it holds when it is destroyed.
        auto const writer = zet::AudioFileWriter::CreateWriterFor(zet::File(argv[3]), reader->GetSampleRate(), 1,
                                                                  wavBitsFor(*reader), false);
        if (writer == nullptr)
            return fail(std::string("cannot create ") + argv[3]);

        unsigned long long const length = static_cast<unsigned long long>(reader->GetLengthInSamples());
        unsigned long long const blockFrames = 65536;
        zet::AudioBuffer block(1, blockFrames);
        for (unsigned long long position = 0; position < length; position += blockFrames)
        {
            unsigned long long const frames = std::min(blockFrames, length - position);
            // Reads and writes report failure by their result, without a message.
            if (!reader->ReadSamples(block, 0, 0, frames, channel - 1, position))
                return fail(std::string("cannot read ") + argv[1]);
            if (!writer->WriteSamples(block, 0, frames, false))
                return fail(std::string("cannot write ") + argv[3]);
        }
        // The header gets its final sizes here; a write error may show only now.
        if (!writer->Finish())
            return fail(std::string("cannot finish ") + argv[3]);
        return 0;
    }
    catch (zet::Exception const&)
    {
        return 1; // its message is printed already
    }
}
