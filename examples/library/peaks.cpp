// Prints the format and the peak of each channel of an audio file, read with the zet library.
#include <zet/zet.h>

#include <cmath>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: peaks <audio file>\n";
        return 2;
    }
    // A zet::Exception prints its message when it is made: here, on standard error.
    zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError);
    try
    {
        // Throws for a missing or unreadable file; null only for an empty path.
        auto const reader = zet::AudioFileReader::CreateReaderFor(zet::File(argv[1]));
        if (reader == nullptr)
        {
            std::cerr << "peaks: no input file named\n";
            return 1;
        }
        auto const frames = static_cast<unsigned long long>(reader->GetLengthInSamples());
        zet::AudioBuffer samples(reader->GetNumChannels(), frames); // a short file: read at once
        // A read reports failure by its result, without a message.
        if (!reader->ReadSamples(samples, 0, frames, 0))
        {
            std::cerr << "peaks: cannot read " << argv[1] << "\n";
            return 1;
        }

        std::cout << reader->GetFormatName() << ", " << reader->GetSampleRate() << " Hz, " << frames << " frames\n";
        for (unsigned int channel = 0; channel < samples.GetNumChannels(); ++channel)
        {
            float peak = 0;
            for (unsigned long long frame = 0; frame < frames; ++frame)
                peak = std::fmax(peak, std::fabs(samples.GetReadPointer(channel)[frame]));
            std::cout << "channel " << channel + 1 << ": peak " << peak << "\n";
        }
        return 0;
    }
    catch (zet::Exception const&)
    {
        return 1; // its message is printed already
    }
}
