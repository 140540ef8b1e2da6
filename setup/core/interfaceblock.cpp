/*
 * Reads the interface unit in four exchanges and shows the result on the page and in the rule
 * table. It also encodes the page into InterfaceRequests: the settings, the texts and up to two
 * rule frames, all before anything is sent. It then writes them in that order, and each must be
 * acknowledged. Only the settings can fail to encode, so EncodeInterfaceBlocks either fills every
 * request or reports failure with nothing to send.
 */
#include "interfaceblock.h"

#include "interfacebinder.h"
#include "ruletable.h"

#include "link/frame.h"

namespace vrd::setup {

namespace {

using link::Expect;

// The whole frame as the exchange left it, taking its length from byte 1 of the buffer.
std::span<const std::uint8_t> Received(const link::FrameBuffer &buffer)
{
    return std::span<const std::uint8_t>(buffer, buffer[1]);
}

} // namespace

bool ReadInterfaceBlock(link::LinkChannel &channel, Fields &fields, RuleTable &rules)
{
    // Four buffers, because decoding needs all four answers at once.
    link::FrameBuffer serial, block, more, texts;
    const auto read = [&](std::uint8_t command, const Expect &expect, link::FrameBuffer &answer) {
        const std::uint8_t request[] = {command};
        return link::Exchange(channel, link::InterfaceUnit, request, expect, answer);
    };
    // The first failed exchange returns before any decoding, so the page and rules stay as they
    // were.
    if (!read(InterfaceReadSerialCommand, kInterfaceSerialAnswer, serial)
        || !read(InterfaceReadBlockCommand, kInterfaceBlockAnswer, block)
        || !read(InterfaceReadRulesCommand, kInterfaceRulesAnswer, more)
        || !read(InterfaceReadTextsCommand, kInterfaceTextsAnswer, texts))
        return false;
    // The markers and lengths are checked again during decoding, which changes nothing unless all
    // four frames pass.
    return DecodeInterfaceBlock({Received(serial), Received(block), Received(more), Received(texts)}, fields, rules);
}

bool DecodeInterfaceBlock(const InterfaceAnswers &answers, Fields &fields, RuleTable &rules)
{
    const std::optional<InterfaceSettings> settings = DecodeInterfaceSettings(answers);
    if (!settings)
        return false;
    ShowInterfaceSettings(*settings, fields, rules);
    return true;
}

std::size_t EncodeInterfaceSettings(Fields &fields, std::span<std::uint8_t, kInterfaceSettingsRequest> out,
                                    QString *failedField)
{
    InterfaceSettings settings;
    if (!TakeInterfaceSettings(fields, settings, failedField))
        return 0;
    EncodeInterfaceSettingsRequest(settings, out);
    // Always the full 33 bytes; only failure returns 0.
    return kInterfaceSettingsRequest;
}

std::size_t EncodeInterfaceTexts(const Fields &fields, std::span<std::uint8_t, kInterfaceTextsRequest> out)
{
    InterfaceSettings settings;
    TakeInterfaceTexts(fields, settings);
    EncodeInterfaceTextsRequest(settings, out);
    return kInterfaceTextsRequest;
}

std::size_t EncodeRuleFrame(const RuleTable &rules, int part, std::span<std::uint8_t, kRuleFrameRequest> out)
{
    return EncodeRuleFrameRequest(rules.Rules(), part, out);
}

bool EncodeInterfaceBlocks(Fields &fields, const RuleTable &rules, InterfaceRequests &requests, QString *failedField)
{
    // Done first because it is the one step that can fail; texts and rules are always encodable.
    if (EncodeInterfaceSettings(fields, requests.settings, failedField) == 0)
        return false;
    EncodeInterfaceTexts(fields, requests.texts);
    for (int part = 0; part < 2; ++part)
        requests.ruleLengths[part] = EncodeRuleFrame(rules, part + 1, requests.rules[part]);
    return true;
}

bool WriteInterfaceBlock(link::LinkChannel &channel, const InterfaceRequests &requests)
{
    link::FrameBuffer answer;
    // One answer buffer serves every write; each request only needs an acknowledgement.
    const auto write = [&](std::span<const std::uint8_t> request) {
        return link::Exchange(channel, link::InterfaceUnit, request, Expect::Acknowledge(), answer);
    };
    if (!write(requests.settings) || !write(requests.texts))
        return false;
    for (int part = 0; part < 2; ++part) {
        // The second frame exists only when the first is there and full.
        if (requests.ruleLengths[part] == 0)
            return true;
        // Sends only the encoded length, e.g. 73 bytes for 36 rules, not the whole 129-byte array.
        if (!write(std::span<const std::uint8_t>(requests.rules[part].data(), requests.ruleLengths[part])))
            return false;
    }
    return true;
}

} // namespace vrd::setup
