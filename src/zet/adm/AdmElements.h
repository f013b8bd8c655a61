#pragma once

#include "zet/text/String.h"

/** Names of the ADM elements (ITU-R BS.2076): the element name (Type), the attribute that
    refers to such an element (Reference) and the prefix of its identifiers (IDPrefix). */
namespace zet::adm
{

class AudioProgramme
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioContent
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioObject
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioPackFormat
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioChannelFormat
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioTrackFormat
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioStreamFormat
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioBlockFormat
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

class AudioTrack
{
public:
    static String const Type;
    static String const Reference;
    static String const IDPrefix;
};

} // namespace zet::adm
