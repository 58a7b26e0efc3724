#include "client/config/client_config.h"

#include "core/util/file_access.h"

#include <cJSON.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace OrvikOnline {

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// One reader and one writer per kind; a value of another JSON type leaves
// the member at its default.
void readValue(const cJSON *item, std::string &member)
{
    if (cJSON_IsString(item) && item->valuestring)
        member = item->valuestring;
}

void readValue(const cJSON *item, int32_t &member)
{
    // cJSON's integer value: the fraction dropped, saturated at the ends of
    // the int range.
    if (cJSON_IsNumber(item))
        member = item->valueint;
}

void readValue(const cJSON *item, bool &member)
{
    if (cJSON_IsBool(item))
        member = cJSON_IsTrue(item);
}

void readSingleReal(const cJSON *item, double &member)
{
    // A number beyond single precision (1e39, or 1e400 read as infinity)
    // has no position to give: it counts as missing, as a value of the
    // wrong type does.
    if (cJSON_IsNumber(item) && std::isfinite(item->valuedouble) && std::fabs(item->valuedouble) <= FLT_MAX)
        member = static_cast<double>(static_cast<float>(item->valuedouble));
}

cJSON *makeValue(const std::string &member)
{
    return cJSON_CreateString(member.c_str());
}
cJSON *makeValue(int32_t member)
{
    return cJSON_CreateNumber(member);
}
cJSON *makeValue(bool member)
{
    return cJSON_CreateBool(member);
}
cJSON *makeValue(double member)
{
    return cJSON_CreateNumber(member);
}

#define ORVIK_CONFIG_READ_Text(item, member)       readValue(item, member)
#define ORVIK_CONFIG_READ_Int(item, member)        readValue(item, member)
#define ORVIK_CONFIG_READ_Flag(item, member)       readValue(item, member)
#define ORVIK_CONFIG_READ_SingleReal(item, member) readSingleReal(item, member)

}  // namespace

float ClientConfig::frameTime() const
{
    if (maxFrameRate < 1)
        return 0.0f;
    return 1000.0f / static_cast<float>(maxFrameRate);
}

ClientConfig::Parse ClientConfig::parse(const std::string &text, ClientConfig &config, size_t &stopOffset)
{
    config = ClientConfig();
    stopOffset = 0;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return Parse::Blank;
    const char *end = nullptr;
    JsonPtr root(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false), cJSON_Delete);
    if (!root) {
        stopOffset = end && end >= text.data() ? std::min(static_cast<size_t>(end - text.data()), text.size()) : 0;
        return Parse::NotJson;
    }
    if (!cJSON_IsObject(root.get()))
        return Parse::NotAnObject;
        // GetObjectItem (not ...CaseSensitive) matches keys without regard to case.
#define ORVIK_CONFIG_READ(key, kind, value) ORVIK_CONFIG_READ_##kind(cJSON_GetObjectItem(root.get(), #key), config.key);
    ORVIK_CONFIG_KEYS(ORVIK_CONFIG_READ)
#undef ORVIK_CONFIG_READ
    return Parse::Settings;
}

ClientConfig ClientConfig::fromJson(const std::string &text)
{
    ClientConfig config;
    size_t stopOffset = 0;
    parse(text, config, stopOffset);
    return config;
}

std::string ClientConfig::toJson() const
{
    JsonPtr root(cJSON_CreateObject(), cJSON_Delete);
    if (!root)
        return {};
#define ORVIK_CONFIG_WRITE(key, kind, value) cJSON_AddItemToObject(root.get(), #key, makeValue(key));
    ORVIK_CONFIG_KEYS(ORVIK_CONFIG_WRITE)
#undef ORVIK_CONFIG_WRITE
    char *printed = cJSON_Print(root.get());
    if (!printed)
        return {};
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

ClientConfig ClientConfig::load(const std::string &path)
{
    return fromJson(readWholeFile(path));
}

bool ClientConfig::save(const std::string &path) const
{
    const std::string text = toJson();
    return !text.empty() && writePrivateFile(path, text);
}

}  // namespace OrvikOnline
