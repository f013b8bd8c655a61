/*
 * Checks, for each ADM element class, its element name, the name of the attribute that refers to
 * it and the prefix of its IDs, each against a literal string.
 */
#include "zet/adm/AdmElements.h"

#include <gtest/gtest.h>

namespace adm = zet::adm;
using zet::String;

TEST(AdmElementsTest, NamesReferencesAndPrefixesOfEveryElement)
{
    // The members are references bound to the classes' own static strings, so each case compares
    // the library's objects themselves; the literals are the expected values.
    struct Case
    {
        String const& type;
        String const& reference;
        String const& prefix;
        char const* expectedType;
        char const* expectedReference;
        char const* expectedPrefix;
    };
    // The audioTrack row breaks the pattern of the others: its type is audioTrackUID, its
    // reference audioTrackUIDRef and its prefix ATU_.
    Case const cases[] = {
        {adm::AudioProgramme::Type, adm::AudioProgramme::Reference, adm::AudioProgramme::IDPrefix, "audioProgramme",
         "audioProgrammeIDRef", "APR_"},
        {adm::AudioContent::Type, adm::AudioContent::Reference, adm::AudioContent::IDPrefix, "audioContent",
         "audioContentIDRef", "ACO_"},
        {adm::AudioObject::Type, adm::AudioObject::Reference, adm::AudioObject::IDPrefix, "audioObject",
         "audioObjectIDRef", "AO_"},
        {adm::AudioPackFormat::Type, adm::AudioPackFormat::Reference, adm::AudioPackFormat::IDPrefix,
         "audioPackFormat", "audioPackFormatIDRef", "AP_"},
        {adm::AudioChannelFormat::Type, adm::AudioChannelFormat::Reference, adm::AudioChannelFormat::IDPrefix,
         "audioChannelFormat", "audioChannelFormatIDRef", "AC_"},
        {adm::AudioTrackFormat::Type, adm::AudioTrackFormat::Reference, adm::AudioTrackFormat::IDPrefix,
         "audioTrackFormat", "audioTrackFormatIDRef", "AT_"},
        {adm::AudioStreamFormat::Type, adm::AudioStreamFormat::Reference, adm::AudioStreamFormat::IDPrefix,
         "audioStreamFormat", "audioStreamFormatIDRef", "AS_"},
        {adm::AudioBlockFormat::Type, adm::AudioBlockFormat::Reference, adm::AudioBlockFormat::IDPrefix,
         "audioBlockFormat", "audioBlockFormatIDRef", "AB_"},
        {adm::AudioTrack::Type, adm::AudioTrack::Reference, adm::AudioTrack::IDPrefix, "audioTrackUID",
         "audioTrackUIDRef", "ATU_"},
    };

    // EXPECT_EQ rather than ASSERT_EQ, so one run reports every mismatched row instead of stopping
    // at the first.
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.type, c.expectedType);
        EXPECT_EQ(c.reference, c.expectedReference);
        EXPECT_EQ(c.prefix, c.expectedPrefix);
    }
}
