// The YAML writer: a JSON value built from the input (the input parsed as
// JSON, or else the input as one text inside a small document) is written as
// YAML, read back with yaml-cpp, and must come back equal: texts, numbers,
// booleans, nulls and nesting.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <yaml-cpp/yaml.h>

#include "core/formats/yaml_writer.h"
#include "fuzz_support.h"

using namespace tw;

namespace {

// Whether a plain (unquoted) YAML scalar reads as something other than text.
bool plain_reads_as_non_text(const YAML::Node& node) {
    // yaml-cpp tags a plain scalar "?" and a quoted one "!".
    if (node.Tag() != "?") return false;  // quoted: always a text
    const std::string& s = node.Scalar();
    if (node.IsNull() || s == "~" || s == "null") return true;
    bool flag = false;
    // yaml-cpp also takes words such as "yes" and "off" as booleans, so a text like that has to be
    // written in quotes.
    if (YAML::convert<bool>::decode(node, flag)) return true;
    double number = 0;
    return YAML::convert<double>::decode(node, number);
}

// Walks the JSON value and the YAML node side by side, calling itself for each array item and
// object member. The path in where grows on the way down, for example to "/keys/1", and is printed
// when a check fails. broken() never returns, so the code after a check can rely on what it
// tested, such as equal sizes before items are paired.
void compare(const json& expected, const YAML::Node& node, const std::string& where) {
    const auto broken = [&](const char* what) { fuzz::fail(what, where); };
    switch (expected.type()) {
        case json::value_t::null:
            if (!node.IsNull()) broken("null did not read back as null");
            return;
        case json::value_t::boolean: {
            if (!node.IsScalar() || node.Tag() != "?") broken("boolean not a plain scalar");
            const std::string want = expected.get<bool>() ? "true" : "false";
            if (node.Scalar() != want) broken("boolean read back differently");
            return;
        }
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: {
            if (!node.IsScalar() || node.Tag() != "?") broken("number not a plain scalar");
            double got = 0;
            if (!YAML::convert<double>::decode(node, got)) broken("number does not read as a number");
            const double want = expected.get<double>();
            // NaN is unequal even to itself, so two NaNs have to be accepted separately.
            if (!(got == want || (std::isnan(got) && std::isnan(want))))
                broken("number read back as another value");
            // A double holds every integer exactly only up to 2^53, so -9007199254740993 would
            // pass above as -9007199254740992. Signed integers are therefore compared once more as
            // 64-bit values.
            if (expected.is_number_integer() && !expected.is_number_unsigned()) {
                std::int64_t i = 0;
                if (!YAML::convert<std::int64_t>::decode(node, i) || i != expected.get<std::int64_t>())
                    broken("integer read back as another value");
            }
            return;
        }
        case json::value_t::string: {
            if (!node.IsScalar()) broken("text did not read back as a scalar");
            if (node.Scalar() != expected.get_ref<const std::string&>()) broken("text read back differently");
            // The same characters are not enough: the text "12" written without quotes would come
            // back as a number.
            if (plain_reads_as_non_text(node)) broken("plain text reads as null, boolean or number");
            return;
        }
        case json::value_t::array:
            if (!node.IsSequence() || node.size() != expected.size())
                broken("array read back with another shape");
            for (std::size_t i = 0; i < expected.size(); ++i)
                compare(expected[i], node[i], where + "/" + std::to_string(i));
            return;
        case json::value_t::object: {
            if (!node.IsMap() || node.size() != expected.size())
                broken("object read back with another shape");
            // Members are paired by position, not looked up by name, so the writer must also keep
            // the order in which the JSON object lists them.
            auto it = node.begin();
            for (const auto& [key, value] : expected.items()) {
                if (it->first.Scalar() != key) broken("member name read back differently");
                if (plain_reads_as_non_text(it->first)) broken("member name reads as another type");
                compare(value, it->second, where + "/" + key);
                ++it;
            }
            return;
        }
        default: return;  // binary values cannot come from JSON text
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    json doc;
    // Input that is valid JSON tests nesting and mixed types. Other input still reaches the
    // writer, as a text in several positions.
    if (auto parsed = parse_json(text); parsed.ok()) {
        doc = std::move(*parsed);
    } else {
        const std::string valid = make_valid_utf8(text);
        doc = json::object();
        doc["name"] = valid;
        // The added space checks trailing blanks, which a plain YAML scalar would lose.
        doc["keys"] = json::array({valid, valid + " "});
        // Here the input serves as a member name. If it equals "name" or "keys", it replaces that
        // member, and the comparison uses the resulting document.
        doc[valid] = json::array({json::object({{"text", valid}})});
    }
    const std::string yaml = yaml_text(doc);
    fuzz::require_utf8(yaml, "YAML text is not valid UTF-8");
    YAML::Node node;
    try {
        node = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
        // The YAML comes from the writer itself, so a parse error is a broken rule and not bad
        // input.
        fuzz::fail("the YAML text does not parse", e.what());
    }
    compare(doc, node, "");
    fuzz::end_input();
    return 0;
}
