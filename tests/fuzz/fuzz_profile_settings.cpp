// Profile reading: any JSON text read as a profile record gives settings
// without throwing, and the settings written back into the record read back
// as the same settings.

#include <cstddef>
#include <cstdint>

#include "core/config/settings.h"
#include "core/util/json_io.h"
#include "fuzz_support.h"

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = parse_json(fuzz::as_text(data, size));
    if (!parsed) {
        fuzz::end_input();
        return 0;
    }
    const Settings read = Settings::from_profile(*parsed);
    json written = parsed->is_object() ? *parsed : json::object();
    read.write_to_profile(written);
    const Settings again = Settings::from_profile(written);
    const auto differing = read.differing_fields(again);
    fuzz::require(differing.empty(), "settings written into the profile read back differently",
                  differing.empty() || !settings_field_info(differing.front()).key
                      ? std::string_view{}
                      : std::string_view(settings_field_info(differing.front()).key));
    fuzz::end_input();
    return 0;
}
