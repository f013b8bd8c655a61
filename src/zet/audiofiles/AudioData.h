#pragma once

namespace zet
{

/** Sample encodings and byte orders of audio files, as tags for the conversion helpers. */
namespace AudioData
{
struct LittleEndian
{
};
struct BigEndian
{
};

struct UInt8
{
    static constexpr unsigned int bytes = 1;
};
struct Int8
{
    static constexpr unsigned int bytes = 1;
};
struct Int16
{
    static constexpr unsigned int bytes = 2;
};
struct Int24
{
    static constexpr unsigned int bytes = 3;
};
struct Int32
{
    static constexpr unsigned int bytes = 4;
};
struct Float32
{
    static constexpr unsigned int bytes = 4;
};
struct Float64
{
    static constexpr unsigned int bytes = 8;
};
struct ALaw
{
    static constexpr unsigned int bytes = 1;
};
struct MuLaw
{
    static constexpr unsigned int bytes = 1;
};
} // namespace AudioData

} // namespace zet
