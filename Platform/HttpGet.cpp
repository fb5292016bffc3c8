// HTTP GET over libcurl's multi interface, polled in short steps so that a stop request
// is seen at once.
#include "Platform/HttpGet.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace Platform {
namespace {

constexpr int kPollMilliseconds = 50;

void GlobalInitOnce() {
  // curl_global_init is not safe to call from two threads at once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpGetOptions* options;
  std::string* body;
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->body->size() + bytes > transfer->options->maxBodyBytes) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  transfer->body->append(data, bytes);
  return bytes;
}

// A non-zero answer aborts the transfer: the stop request of the owner.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(user);
  return transfer->options->stop != nullptr && transfer->options->stop->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool HttpGetText(const std::string& url, const HttpGetOptions& options, HttpGetAnswer& answer) {
  GlobalInitOnce();
  answer = HttpGetAnswer{};
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    answer.error = "The HTTP library cannot start";
    return false;
  }
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  std::unique_ptr<curl_slist, ListDeleter> headerList(headers);
  Transfer transfer{&options, &answer.body};

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // Only web addresses, also after a redirect: never file:// or other schemes.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count() * 1000));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count() * 1000));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: we run on a thread
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  curl_multi_add_handle(multi.get(), e);

  // The multi loop wakes every 50 ms at the latest, so the progress function (and with
  // it the stop flag) is consulted that often even while the server sends nothing.
  CURLcode result = CURLE_OK;
  for (int running = 1; running != 0;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running != 0) {
      if (options.stop != nullptr && options.stop->load()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
      continue;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
  }
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_multi_remove_handle(multi.get(), e);

  answer.complete = result == CURLE_OK;
  if (result != CURLE_OK) {
    answer.error = transfer.tooLarge ? "The answer is too long" : curl_easy_strerror(result);
    return false;
  }
  if (answer.status != 200) {
    answer.error = "The server answered with status " + std::to_string(answer.status);
    return false;
  }
  return true;
}

std::string PercentEncode(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += digits[c >> 4];
      encoded += digits[c & 15];
    }
  }
  return encoded;
}

}  // namespace Platform
