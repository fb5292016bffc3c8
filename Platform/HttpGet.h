// One HTTP GET of a short text, for the update check and the click-tracking service.
//
// The request carries the given user agent and asks every cache on the way to fetch the
// answer anew ("Cache-Control: no-cache", "Pragma: no-cache"); a proxy comes from the
// environment (http_proxy, https_proxy, no_proxy) as libcurl reads it; redirects are
// followed, to http and https addresses only. The connection and the whole request have
// time-outs, and a stop flag set by another thread ends a request under way within a
// fraction of a second. A body larger than the limit is not read further.
//
// HttpGetText answers true only when the server answered with status 200 and the whole
// body was read; the body read so far and the status are handed back either way.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace Platform {

struct HttpGetOptions {
  std::string userAgent;
  std::chrono::seconds connectTimeout{30};
  std::chrono::seconds totalTimeout{120};
  size_t maxBodyBytes = 1024 * 1024;
  const std::atomic<bool>* stop = nullptr;  // may be null
};

struct HttpGetAnswer {
  long status = 0;   // 0 when no answer came
  std::string body;  // what was read, also after a failure
  std::string error; // why it failed ("" on success)
  // The whole answer arrived, whatever its status: a caller that reads the body of any
  // status tells a finished answer from a broken transfer by this.
  bool complete = false;
};

bool HttpGetText(const std::string& url, const HttpGetOptions& options, HttpGetAnswer& answer);

// The text with every byte outside A-Z a-z 0-9 - . _ ~ written as %XX (upper-case hex),
// for values in a query or a path.
std::string PercentEncode(const std::string& text);

}  // namespace Platform
