#pragma once

#include "zet/audiofiles/SampleEncoding.h"
#include "zet/math/Vector.h"
#include "zet/text/String.h"

namespace zet
{

/** The description of one audio file: sample format, length, format family and markers. */
class AudioFilesMetadata
{
public:
    struct Marker
    {
        short identifier = 0;
        int position = 0;
        String name;

        bool operator==(Marker const& other) const = default;
    };

    AudioFilesMetadata() = default;
    AudioFilesMetadata(AudioFilesMetadata const& other);
    /** Copies every field; the markers become heap copies of the source's, in its order. */
    AudioFilesMetadata& operator=(AudioFilesMetadata const& other);
    ~AudioFilesMetadata() = default;

    /** Appends a heap copy, so markers stay in the order they were added. */
    void AddMarker(Marker const& marker);

    double sampleRate = 0;
    int bitsPerSample = 0;
    long long lengthInSamples = 0;
    int numChannels = 0;
    bool isFloatingPoint = false;
    /** Set for 8-bit A-law or µ-law codes, which convert to 16-bit values. */
    Companding companding = Companding::none;
    String formatName = "unknown";
    bool isRF64 = false;
    bool hasBWAVMetadata = false;
    OwnedVector<Marker> markers;
};

} // namespace zet
