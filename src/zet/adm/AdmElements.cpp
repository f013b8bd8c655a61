#include "zet/adm/AdmElements.h"

// Each Reference is built from its Type, which is defined just before it in this file, so
// the start-up order within this file makes it safe.
namespace zet::adm
{
namespace
{
String idReferenceTo(String const& type)
{
    return type + "IDRef";
}
} // namespace

String const AudioProgramme::Type = "audioProgramme";
String const AudioProgramme::Reference = idReferenceTo(AudioProgramme::Type);
String const AudioProgramme::IDPrefix = "APR_";

String const AudioContent::Type = "audioContent";
String const AudioContent::Reference = idReferenceTo(AudioContent::Type);
String const AudioContent::IDPrefix = "ACO_";

String const AudioObject::Type = "audioObject";
String const AudioObject::Reference = idReferenceTo(AudioObject::Type);
String const AudioObject::IDPrefix = "AO_";

String const AudioPackFormat::Type = "audioPackFormat";
String const AudioPackFormat::Reference = idReferenceTo(AudioPackFormat::Type);
String const AudioPackFormat::IDPrefix = "AP_";

String const AudioChannelFormat::Type = "audioChannelFormat";
String const AudioChannelFormat::Reference = idReferenceTo(AudioChannelFormat::Type);
String const AudioChannelFormat::IDPrefix = "AC_";

String const AudioTrackFormat::Type = "audioTrackFormat";
String const AudioTrackFormat::Reference = idReferenceTo(AudioTrackFormat::Type);
String const AudioTrackFormat::IDPrefix = "AT_";

String const AudioStreamFormat::Type = "audioStreamFormat";
String const AudioStreamFormat::Reference = idReferenceTo(AudioStreamFormat::Type);
String const AudioStreamFormat::IDPrefix = "AS_";

String const AudioBlockFormat::Type = "audioBlockFormat";
String const AudioBlockFormat::Reference = idReferenceTo(AudioBlockFormat::Type);
String const AudioBlockFormat::IDPrefix = "AB_";

// A track is referred to by its UID ("audioTrackUIDRef"), hence no "ID" in the suffix.
String const AudioTrack::Type = "audioTrackUID";
String const AudioTrack::Reference = AudioTrack::Type + "Ref";
String const AudioTrack::IDPrefix = "ATU_";

} // namespace zet::adm
