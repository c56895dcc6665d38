/*
 * Turns JSON values into HTTP answers and request bodies into checked values. The readers report
 * bad input by throwing a Refusal with a status and a message, so a handler can read its fields
 * one after another and turn any failure into an answer in one place, through senderror.
 */
#include "httpjson.h"

#include <cstring>

namespace quor::tools {

using nlohmann::json;

namespace {

constexpr const char *JSON_TYPE = "application/json";

} // namespace

void sendjson(httplib::Response &response, const json &body, int status) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), JSON_TYPE);
}

void senderror(httplib::Response &response, int status, const std::string &message) {
    sendjson(response, {{"error", message}}, status);
}

json readbody(const httplib::Request &request) {
    if (request.body.empty())
        return json::object();
    const std::string type = request.get_header_value("Content-Type");
    // Only the start is compared, so "application/json; charset=utf-8" passes too.
    if (type.compare(0, strlen(JSON_TYPE), JSON_TYPE) != 0)
        throw Refusal{HTTP_UNSUPPORTED_TYPE, "the request body must be JSON"};
    // With false as the last argument a syntax error gives a discarded value instead of a parse
    // exception, so it can be refused like any other bad body.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw Refusal{HTTP_BAD_REQUEST, "the request body is not a JSON object"};
    return body;
}

std::string stringfield(const json &body, const char *name) {
    const auto item = body.find(name);
    if (item == body.end() || !item->is_string())
        throw Refusal{HTTP_BAD_REQUEST, std::string("'") + name + "' must be a text"};
    return item->get<std::string>();
}

long integerfield(const json &body, const char *name, long low, long high) {
    const auto item = body.find(name);
    // The kind is tested before the value is read, and both limits are allowed values.
    if (item == body.end() || !item->is_number_integer() || item->get<long>() < low || item->get<long>() > high)
        throw Refusal{HTTP_BAD_REQUEST, std::string("'") + name + "' must be a whole number from " +
                                            std::to_string(low) + " to " + std::to_string(high)};
    return item->get<long>();
}

bool boolfield(const json &body, const char *name, bool fallback) {
    const auto item = body.find(name);
    // Only a missing field takes the fallback; one that is present but null is refused.
    if (item == body.end())
        return fallback;
    if (!item->is_boolean())
        throw Refusal{HTTP_BAD_REQUEST, std::string("'") + name + "' must be true or false"};
    return item->get<bool>();
}

} // namespace quor::tools
