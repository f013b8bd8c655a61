/*
 * Reads and rewrites the TRACK_LIST of an iXML document without rebuilding it. ElementScanner
 * makes one pass over the text and records each element as byte offsets with first-child and
 * next-sibling links, with the root at index 0. TrackList walks those links and, instead of
 * changing the text, collects Edits that each replace one byte range. applied copies the original
 * around the sorted edits, so every byte outside them is kept as it was. The public functions scan
 * first and fall back to the unchanged input, a freshly built document or an empty map.
 */
#include "zet/audiofiles/metadata/IXmlTrackList.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zet
{
namespace
{
// Marks a missing child, sibling or lookup result; every real index into the element vector is 0
// or more.
constexpr int none = -1;

/** An element as byte offsets into its document, with links to its children. */
struct Element
{
    std::string_view name;
    std::size_t start = 0;        // the '<' of the start tag
    std::size_t contentStart = 0; // just after the start tag
    std::size_t contentEnd = 0;   // the '<' of the end tag
    std::size_t end = 0;          // just after the end tag
    // For a self-closing tag, contentStart, contentEnd and end all point just after the "/>".
    bool isEmptyTag = false;
    // Elements are stored in start-tag order, so children always have larger indices than their
    // parent.
    int firstChild = none;
    int nextSibling = none;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(char c)
{
    auto const u = static_cast<unsigned char>(c);
    // Every byte from 0x80 up is accepted, so multibyte UTF-8 names pass without being decoded.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** Splits a document into its elements in document order. It checks what the rewrite
    relies on (tags that nest and close, quoted attribute values, one root) and steps
    over comments, processing instructions, CDATA sections and a DOCTYPE. One pass, no
    recursion: any input takes time and memory in proportion to its length. */
class ElementScanner
{
public:
    explicit ElementScanner(std::string_view document) : text(document) {}

    /** False when the text is not such a document. */
    bool Scan(std::vector<Element>& elements)
    {
        std::vector<int> open;       // elements whose end tag is still to come
        std::vector<int> lastChilds; // the last child seen of each open element
        bool haveRoot = false;
        // Only markup is inspected: text between tags is jumped over by the search for the next
        // '<', and each branch moves at past what it handled, so the loop ends.
        while ((at = text.find('<', at)) != std::string_view::npos)
        {
            if (startsWith("<?"))
            {
                if (!skipPast("<?", "?>"))
                    return false;
            }
            else if (startsWith("<!--"))
            {
                if (!skipPast("<!--", "-->"))
                    return false;
            }
            else if (startsWith("<![CDATA["))
            {
                // A CDATA section is accepted only inside an element.
                if (open.empty() || !skipPast("<![CDATA[", "]]>"))
                    return false;
            }
            else if (startsWith("<!DOCTYPE"))
            {
                // A DOCTYPE is rejected once the root has started.
                if (haveRoot || !skipDoctype())
                    return false;
            }
            else if (startsWith("</"))
            {
                // The end tag must close the innermost open element with the same name, which
                // keeps tags nested.
                if (open.empty() || !endTag(elements[static_cast<std::size_t>(open.back())]))
                    return false;
                open.pop_back();
                lastChilds.pop_back();
            }
            else
            {
                Element element;
                // A second top-level element fails the scan, so the first element pushed is the
                // root, at index 0.
                if ((open.empty() && haveRoot) || !startTag(element))
                    return false;
                // Taken before push_back, so it is the slot the new element will occupy.
                auto const index = static_cast<int>(elements.size());
                if (!open.empty())
                {
                    int& lastChild = lastChilds.back();
                    if (lastChild == none)
                        elements[static_cast<std::size_t>(open.back())].firstChild = index;
                    else
                        elements[static_cast<std::size_t>(lastChild)].nextSibling = index;
                    lastChild = index;
                }
                haveRoot = true;
                elements.push_back(element);
                // Self-closing elements never become open, so they never get children.
                if (!element.isEmptyTag)
                {
                    open.push_back(index);
                    lastChilds.push_back(none);
                }
            }
        }
        // Fails on text with no element or with an element still open at the end.
        return haveRoot && open.empty();
    }

private:
    char peek() const { return at < text.size() ? text[at] : '\0'; }
    bool startsWith(std::string_view prefix) const { return text.substr(at).starts_with(prefix); }

    bool skipPast(std::string_view opening, std::string_view closing)
    {
        // The search starts after opening, so the opening's own characters never close it: "<?>"
        // is not a complete processing instruction.
        std::size_t const found = text.find(closing, at + opening.size());
        if (found == std::string_view::npos)
            return false;
        at = found + closing.size();
        return true;
    }

    /** A DOCTYPE, with an internal subset in brackets when there is one. */
    bool skipDoctype()
    {
        std::size_t const stop = text.find_first_of("[>", at);
        if (stop == std::string_view::npos)
            return false;
        at = stop;
        // An internal subset is skipped to its first ']' and then to the next '>', e.g. <!DOCTYPE
        // x [<!ENTITY a "b">]> ends at its last '>'.
        if (text[stop] == '[' && !skipPast("[", "]"))
            return false;
        return skipPast("", ">");
    }

    bool skipSpaces()
    {
        std::size_t const from = at;
        while (isSpace(peek()))
            ++at;
        // Reports whether any space was consumed; startTag needs this because each attribute must
        // be separated from what precedes it.
        return at > from;
    }

    std::string_view readName()
    {
        std::size_t const from = at;
        // An empty view means no name starts here, which callers treat as malformed.
        if (isNameStart(peek()))
            while (isNameChar(peek()))
                ++at;
        return text.substr(from, at - from);
    }

    bool startTag(Element& element)
    {
        // Skips the '<' and leaves at on the name.
        element.start = at++;
        element.name = readName();
        if (element.name.empty())
            return false;
        for (;;)
        {
            bool const spaced = skipSpaces();
            if (peek() == '>')
            {
                element.contentStart = ++at;
                return true;
            }
            if (startsWith("/>"))
            {
                at += 2;
                element.isEmptyTag = true;
                element.contentStart = element.contentEnd = element.end = at;
                return true;
            }
            // Each attribute needs whitespace before it, a name, '=' and a value in matching
            // quotes; the value itself is skipped, not checked.
            if (!spaced || readName().empty())
                return false;
            skipSpaces();
            if (peek() != '=')
                return false;
            ++at;
            skipSpaces();
            char const quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            // The value ends at the next occurrence of the same quote, so an apostrophe inside
            // double quotes does not end it.
            std::size_t const closing = text.find(quote, at + 1);
            if (closing == std::string_view::npos)
                return false;
            at = closing + 1;
        }
    }

    bool endTag(Element& element)
    {
        // contentEnd is recorded at the '<' of "</" before at moves past it.
        element.contentEnd = at;
        at += 2;
        // The name must match exactly, case included; spaces may follow before '>'.
        if (readName() != element.name)
            return false;
        skipSpaces();
        if (peek() != '>')
            return false;
        element.end = ++at;
        return true;
    }

    std::string_view text;
    std::size_t at = 0;
};

void appendUtf8(char32_t codePoint, std::string& out)
{
    // Uses the UTF-8 ranges for one to four bytes. E.g. U+00E9 becomes C3 A9: 0xC0 | (0xE9 >> 6) =
    // 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
    if (codePoint < 0x80)
        out.push_back(static_cast<char>(codePoint));
    else if (codePoint < 0x800)
        out.append({static_cast<char>(0xC0 | (codePoint >> 6)), static_cast<char>(0x80 | (codePoint & 0x3F))});
    else if (codePoint < 0x10000)
        out.append({static_cast<char>(0xE0 | (codePoint >> 12)), static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (codePoint & 0x3F))});
    else
        out.append({static_cast<char>(0xF0 | (codePoint >> 18)), static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)), static_cast<char>(0x80 | (codePoint & 0x3F))});
}

/** The character a numeric reference's digits ("38", "x26") name; 0 for none. */
char32_t referencedCharacter(std::string_view digits)
{
    bool const hex = digits.starts_with('x');
    digits.remove_prefix(hex ? 1 : 0);
    // Eight digits bound the value: even FFFFFFFF or 99999999 fits char32_t, so the loop cannot
    // overflow before the range check.
    constexpr std::size_t maxDigits = 8;
    if (digits.empty() || digits.size() > maxDigits)
        return 0;
    char32_t value = 0;
    for (char digit : digits)
    {
        int const d = digit >= '0' && digit <= '9'          ? digit - '0'
                      : hex && digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                      : hex && digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                            : -1;
        if (d < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    bool const surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Values above U+10FFFF, surrogates and "#0" all give 0, which the caller takes as no
    // reference.
    return value <= 0x10FFFF && !surrogate ? value : 0;
}

/** Appends the character of the reference at content[at] ("&amp;", "&#38;") and returns
    the position after it; a lone '&' is taken as it is. */
std::size_t appendReference(std::string_view content, std::size_t at, std::string& out)
{
    std::size_t const semicolon = content.find(';', at);
    // Without a semicolon the name is empty and matches nothing, so semicolon + 1 is returned only
    // when a semicolon was found.
    std::string_view const name =
        content.substr(at + 1, semicolon == std::string_view::npos ? 0 : semicolon - at - 1);
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (auto const& [entity, character] : entities)
        if (name == entity)
        {
            out.push_back(character);
            return semicolon + 1;
        }
    if (name.starts_with('#'))
        if (char32_t const character = referencedCharacter(name.substr(1)); character != 0)
        {
            appendUtf8(character, out);
            return semicolon + 1;
        }
    // Unknown names such as "nbsp" land here too: only the '&' is consumed, and the rest is copied
    // later as plain text.
    out.push_back('&');
    return at + 1;
}

/** text with the characters that XML reserves in content written as references. */
std::string escaped(std::string_view text)
{
    std::string result;
    for (char c : text)
    {
        // Quotes are left as they are, since the result goes only into element content.
        if (c == '&')
            result += "&amp;";
        else if (c == '<')
            result += "&lt;";
        else if (c == '>')
            result += "&gt;";
        else
            result.push_back(c);
    }
    return result;
}

/** A TRACK_LIST of one track per name, in channel order, each level indented by indent,
    after lead. */
std::string trackListText(std::vector<String> const& names, std::string const& indent, std::string lead = {})
{
    // The list's children sit two indents deep and a track's children three, as for a list
    // directly under the root. The opening tag gets no indentation of its own; lead or the
    // replaced list's position supplies it.
    std::string const inList = "\n" + indent + indent;
    std::string const inTrack = inList + indent;
    std::string text = std::move(lead);
    text.append("<TRACK_LIST>").append(inList);
    text.append("<TRACK_COUNT>").append(std::to_string(names.size())).append("</TRACK_COUNT>");
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // CHANNEL_INDEX and INTERLEAVE_INDEX both get the 1-based channel: names {"Kick", "Snare"}
        // give tracks 1 and 2 and a TRACK_COUNT of 2.
        std::string const index = std::to_string(i + 1);
        text.append(inList).append("<TRACK>");
        text.append(inTrack).append("<CHANNEL_INDEX>").append(index).append("</CHANNEL_INDEX>");
        text.append(inTrack).append("<INTERLEAVE_INDEX>").append(index).append("</INTERLEAVE_INDEX>");
        // Names are escaped so that '&', '<' or '>' in a name stay text.
        text.append(inTrack).append("<NAME>").append(escaped(names[i].ToStdString())).append("</NAME>");
        text.append(inList).append("</TRACK>");
    }
    return text.append("\n").append(indent).append("</TRACK_LIST>");
}

/** Replaces the bytes from begin to end. */
struct Edit
{
    // A half-open range of the original text; begin equal to end inserts. applied needs edits
    // sorted by begin and not overlapping.
    std::size_t begin;
    std::size_t end;
    std::string replacement;
};

/** The TRACK_LIST of a scanned document: read, or rewritten by edits. */
class TrackList
{
public:
    // Holds only a view and a reference to the scanned vector, so the document and elements must
    // outlive the object.
    TrackList(std::string_view document, std::vector<Element> const& scanned)
        : text(document), elements(scanned)
    {
    }

    /** The edits that reduce the list to the track at interleaveIndex. */
    std::vector<Edit> ReduceTo(int trackList, unsigned int interleaveIndex)
    {
        // The first TRACK whose position equals interleaveIndex is kept. Every other TRACK,
        // including a later one at the same position, is removed with its leading whitespace, and
        // children of other names stay. E.g. tracks at positions 1, 2 and 3 with interleaveIndex
        // 2: tracks 1 and 3 go, track 2 is renumbered to 1 and TRACK_COUNT becomes 1. An
        // interleaveIndex of 0 keeps none and sets the count to 0.
        int chosen = none;
        for (int track = firstChild(trackList); track != none; track = nextSibling(track))
        {
            if (at(track).name != "TRACK")
                continue;
            if (chosen == none && interleaveIndex != 0 && positionOf(track) == interleaveIndex)
                chosen = track;
            else
                edits.push_back({startOfLeadingSpace(at(track)), at(track).end, std::string()});
        }
        if (chosen != none)
        {
            // A missing index element is not added, because setValue ignores none.
            setValue(childNamed(chosen, "CHANNEL_INDEX"), "1");
            setValue(childNamed(chosen, "INTERLEAVE_INDEX"), "1");
        }
        setValue(childNamed(trackList, "TRACK_COUNT"), chosen != none ? "1" : "0");
        // Removals are pushed before the index and count edits, which may lie earlier in the text,
        // so the list is sorted for applied.
        std::sort(edits.begin(), edits.end(), [](Edit const& a, Edit const& b) { return a.begin < b.begin; });
        // Edits build up in the member and are moved out, so each TrackList serves one rewrite;
        // the public functions make a fresh one per call.
        return std::move(edits);
    }

    /** The edits that give the document a TRACK_LIST of one track per name, in channel
        order, in the place of its own (or at the end of the root), and a SPEED whose
        time stamp says timeReference at sampleRate, where it has one. */
    std::vector<Edit> ReplaceTracks(std::vector<String> const& names, std::optional<unsigned long long> timeReference,
                                    double sampleRate)
    {
        // Only a TRACK_LIST directly under the root counts; a deeper one is left alone.
        int const trackList = childNamed(0, "TRACK_LIST");
        if (trackList != none)
            edits.push_back({at(trackList).start, at(trackList).end, trackListText(names, "\t")});
        else
            edits.push_back({at(0).contentEnd, at(0).contentEnd, trackListText(names, "\t", "\t").append("\n")});
        int const speed = childNamed(0, "SPEED");
        // The timestamp is changed only when a time reference is given and SPEED already exists;
        // no SPEED is created.
        if (timeReference.has_value() && speed != none)
        {
            // The 64-bit count is split into halves: 5,000,000,000 gives HI 1 and LO 705,032,704,
            // since 5,000,000,000 − 4,294,967,296 = 705,032,704.
            setValue(childNamed(speed, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"), std::to_string(*timeReference >> 32));
            setValue(childNamed(speed, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"),
                     std::to_string(*timeReference & 0xFFFFFFFFULL));
            // Only children already present change; the rate is truncated to a whole number.
            setValue(childNamed(speed, "TIMESTAMP_SAMPLE_RATE"), std::to_string(static_cast<long long>(sampleRate)));
        }
        // The TRACK_LIST edit may lie after SPEED in the text, hence the sort.
        std::sort(edits.begin(), edits.end(), [](Edit const& a, Edit const& b) { return a.begin < b.begin; });
        return std::move(edits);
    }

    /** Each track's NAME by its position, the first track of a position winning. */
    std::map<unsigned int, String> Names(int trackList) const
    {
        std::map<unsigned int, String> names;
        for (int track = firstChild(trackList); track != none; track = nextSibling(track))
        {
            // Children not named TRACK get position 0 and are skipped.
            unsigned int const position = at(track).name == "TRACK" ? positionOf(track) : 0;
            int const name = childNamed(track, "NAME");
            // A NAME with child elements is still recorded, with empty text.
            if (position != 0 && name != none && names.count(position) == 0)
                names.emplace(position, String(textOf(name)));
        }
        return names;
    }

    // Looks only at direct children, comparing names exactly; returns none when there is no match
    // or no child.
    int childNamed(int parent, std::string_view name) const
    {
        int child = firstChild(parent);
        while (child != none && at(child).name != name)
            child = nextSibling(child);
        return child;
    }

private:
    Element const& at(int index) const { return elements[static_cast<std::size_t>(index)]; }
    int firstChild(int index) const { return at(index).firstChild; }
    int nextSibling(int index) const { return at(index).nextSibling; }

    /** The track's INTERLEAVE_INDEX, or its CHANNEL_INDEX without one; 0 when neither is
        a number. */
    unsigned int positionOf(int track) const
    {
        unsigned int const interleaveIndex = numberIn(childNamed(track, "INTERLEAVE_INDEX"));
        // An INTERLEAVE_INDEX that is 0 or not a number falls back to CHANNEL_INDEX.
        return interleaveIndex != 0 ? interleaveIndex : numberIn(childNamed(track, "CHANNEL_INDEX"));
    }

    /** The element's text as a decimal number, surrounding spaces allowed; 0 for anything
        else. */
    unsigned int numberIn(int index) const
    {
        // An element with child elements is never read as a number.
        if (index == none || at(index).firstChild != none)
            return 0;
        Element const& element = at(index);
        std::string_view content = text.substr(element.contentStart, element.contentEnd - element.contentStart);
        while (!content.empty() && isSpace(content.front()))
            content.remove_prefix(1);
        while (!content.empty() && isSpace(content.back()))
            content.remove_suffix(1);
        // Nine digits keep the value at most 999,999,999, which fits a 32-bit unsigned int. E.g. "
        // 12 " gives 12, while "1 2", "-1" or "+3" give 0.
        constexpr std::size_t maxDigits = 9;
        if (content.empty() || content.size() > maxDigits)
            return 0;
        unsigned int value = 0;
        for (char digit : content)
        {
            if (digit < '0' || digit > '9')
                return 0;
            value = value * 10 + static_cast<unsigned int>(digit - '0');
        }
        return value;
    }

    /** The text of an element without children: character references resolved, CDATA
        sections taken as they are, comments left out, surrounding spaces removed. */
    std::string textOf(int index) const
    {
        Element const& element = at(index);
        // Text mixed with child elements yields an empty string.
        if (element.firstChild != none)
            return {};
        std::string_view const content = text.substr(element.contentStart, element.contentEnd - element.contentStart);
        std::string result;
        for (std::size_t i = 0; i < content.size();)
        {
            // The scanner found every section here closed.
            if (content.substr(i).starts_with("<![CDATA["))
            {
                std::size_t const end = content.find("]]>", i);
                // CDATA content is copied raw, so an '&' there is not decoded.
                result.append(content.substr(i + 9, end - i - 9));
                i = end + 3;
            }
            else if (content.substr(i).starts_with("<!--"))
                i = content.find("-->", i + 4) + 3;
            else if (content.substr(i).starts_with("<?"))
                i = content.find("?>", i + 2) + 2;
            else if (content[i] == '&')
                i = appendReference(content, i, result);
            else
                result.push_back(content[i++]);
        }
        // Trimming follows decoding, so a space produced by "&#32;" at either end is removed too.
        std::size_t const first = result.find_first_not_of(" \t\r\n");
        std::size_t const last = result.find_last_not_of(" \t\r\n");
        return first == std::string::npos ? std::string() : result.substr(first, last - first + 1);
    }

    void setValue(int index, std::string const& value)
    {
        if (index == none)
            return;
        Element const& element = at(index);
        if (!element.isEmptyTag)
        {
            // The value replaces the content as given, without escaping; every caller passes
            // decimal digits.
            edits.push_back({element.contentStart, element.contentEnd, value});
            return;
        }
        // <NAME/> becomes <NAME>value</NAME>, attributes kept.
        std::string_view openingTag = text.substr(element.start, element.end - 2 - element.start);
        // Spaces before the "/>" are dropped, so <TRACK_COUNT a="1" /> becomes <TRACK_COUNT
        // a="1">1</TRACK_COUNT>. The name always ends the view in a non-space, so the loop stops
        // inside the tag.
        while (isSpace(openingTag.back()))
            openingTag.remove_suffix(1);
        edits.push_back({element.start, element.end,
                         std::string(openingTag) + ">" + value + "</" + std::string(element.name) + ">"});
    }

    /** Where the spaces before the element begin: a removed track takes its indentation
        with it. */
    std::size_t startOfLeadingSpace(Element const& element) const
    {
        std::size_t begin = element.start;
        // E.g. before "\n\t\t<TRACK>" begin moves back to the newline, so removing the track
        // leaves no blank line.
        while (begin > 0 && isSpace(text[begin - 1]))
            --begin;
        return begin;
    }

    std::string_view text;
    std::vector<Element> const& elements;
    std::vector<Edit> edits;
};

String applied(std::string_view text, std::vector<Edit> const& edits)
{
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (Edit const& edit : edits)
    {
        // Copies the unchanged stretch before each edit, then its replacement, and resumes after
        // the replaced range. This needs edits sorted and not overlapping, or copied would move
        // backwards.
        result.append(text.substr(copied, edit.begin - copied));
        result.append(edit.replacement);
        copied = edit.end;
    }
    result.append(text.substr(copied));
    return String(std::move(result));
}
} // namespace

String IXmlTrackList::ReduceToTrack(String const& document, unsigned int interleaveIndex)
{
    // The view borrows the document's bytes, so it and every Element offset stay valid for the
    // whole call.
    std::string_view const text(document.ToStdString());
    std::vector<Element> elements;
    // A scan that succeeds always has a root, so elements is not empty here. A failed scan or
    // another root name leaves the document unchanged.
    if (!ElementScanner(text).Scan(elements) || elements.front().name != "BWFXML")
        return document;
    TrackList rewrite(text, elements);
    int const trackList = rewrite.childNamed(0, "TRACK_LIST");
    if (trackList == none)
        return document;
    return applied(text, rewrite.ReduceTo(trackList, interleaveIndex));
}

String IXmlTrackList::WithTracks(String const& document, std::vector<String> const& names,
                                 std::optional<unsigned long long> timeReference, double sampleRate)
{
    std::string_view const text(document.ToStdString());
    std::vector<Element> elements;
    // A self-closing BWFXML root is rebuilt like a failed scan, because inserting at its
    // contentEnd would land after the "/>".
    if (ElementScanner(text).Scan(elements) && elements.front().name == "BWFXML" && !elements.front().isEmptyTag)
    {
        TrackList rewrite(text, elements);
        return applied(text, rewrite.ReplaceTracks(names, timeReference, sampleRate));
    }
    // Covers empty, unparsable or non-BWFXML text: a minimal document with IXML_VERSION 2.10 and
    // the new list indented one tab. The time reference is not written here, since there is no
    // SPEED.
    return String(trackListText(names, "\t",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n\t<IXML_VERSION>2.10</IXML_VERSION>\n\t")
                      .append("\n</BWFXML>\n"));
}

std::map<unsigned int, String> IXmlTrackList::TrackNames(String const& document)
{
    std::string_view const text(document.ToStdString());
    std::vector<Element> elements;
    if (!ElementScanner(text).Scan(elements) || elements.front().name != "BWFXML")
        return {};
    TrackList const trackList(text, elements);
    int const list = trackList.childNamed(0, "TRACK_LIST");
    // Keys come from INTERLEAVE_INDEX or CHANNEL_INDEX, so they are 1-based and may have gaps.
    return list == none ? std::map<unsigned int, String>() : trackList.Names(list);
}

} // namespace zet
