// The JSON side of the board page's HTTP: answers, errors, and the fields of a request body
// read with a clear refusal for anything of the wrong kind.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace quor::tools {

constexpr int HTTP_OK = 200;
constexpr int HTTP_BAD_REQUEST = 400;
constexpr int HTTP_FORBIDDEN = 403;
constexpr int HTTP_NOT_FOUND = 404;
constexpr int HTTP_CONFLICT = 409;
constexpr int HTTP_TOO_LARGE = 413;
constexpr int HTTP_UNSUPPORTED_TYPE = 415;
constexpr int HTTP_UNAVAILABLE = 503;

// An error the page shows as it stands; the request changed nothing.
struct Refusal {
    int status;
    std::string message;
};

void sendjson(httplib::Response &response, const nlohmann::json &body, int status = HTTP_OK);
void senderror(httplib::Response &response, int status, const std::string &message);

// The request's body as a JSON object (an empty body is an empty object). A body that is not
// JSON is refused: a page of another site cannot send one without the browser asking first.
nlohmann::json readbody(const httplib::Request &request);

std::string stringfield(const nlohmann::json &body, const char *name);
long integerfield(const nlohmann::json &body, const char *name, long low, long high);
bool boolfield(const nlohmann::json &body, const char *name, bool fallback);

} // namespace quor::tools
