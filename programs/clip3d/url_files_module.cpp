// The module's side: a file on an HTTP server read by byte ranges through libcurl. Each range is one
// request on a connection kept open between them. What the server answers is checked before its body
// is taken: the range asked for (206 with that Content-Range), the same file (its length, and the ETag
// or Last-Modified of the first answer, which each later request also puts in If-Range); a server that
// ignores ranges and sends everything (200) has its whole file kept from the first answer on and is
// never asked again. A connection cut mid-range is resumed from the byte it stopped at, a few times.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "url_files.h"

namespace clip3d {

namespace {

constexpr int retries = 3; // of a range whose connection was cut, each resuming where the last stopped

// What the server sent back for one request.
struct Answer {
  long status = 0;
  uint64_t range_first = 0, range_total = 0; // from Content-Range
  bool has_range = false;
  uint64_t length = 0; // Content-Length
  bool has_length = false;
  std::string etag, last_modified;
  std::string body;
  bool complete = false; // the transfer ended as the server meant it to (not cut)
  std::string refusal; // why the body was refused (the transfer stopped at once)
};

std::string Trimmed(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One header line into `answer`; a status line starts a new answer (after a redirect or 100 Continue).
void Take_Header(const std::string &line, Answer *answer) {
  if (line.rfind("HTTP/", 0) == 0) {
    *answer = Answer();
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string key = line.substr(0, colon);
  for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string value = Trimmed(line.substr(colon + 1));
  if (key == "etag") answer->etag = value;
  else if (key == "last-modified") answer->last_modified = value;
  else if (key == "content-length") {
    answer->length = std::strtoull(value.c_str(), nullptr, 10);
    answer->has_length = true;
  } else if (key == "content-range") {
    unsigned long long first = 0, last = 0, total = 0;
    if (std::sscanf(value.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) == 3) {
      answer->range_first = first;
      answer->range_total = total;
      answer->has_range = true;
    }
  }
}

class Curl_File : public Url_File {
public:
  explicit Curl_File(const std::string &url) : url_(url) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) throw File_Error(url_, std::string("libcurl: ") + curl_easy_strerror(global));
    easy_ = curl_easy_init();
    if (easy_ == nullptr) throw File_Error(url_, "libcurl cannot start a transfer");
  }
  ~Curl_File() override {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  Curl_File(const Curl_File &) = delete;
  Curl_File &operator=(const Curl_File &) = delete;

  std::string read_tail(uint64_t count) override {
    for (int cuts = 0;; ++cuts) {
      Answer answer = Request("-" + std::to_string(count), 0, count, true);
      if (answer.complete) {
        Learn_File(answer);
        if (whole_held_) return whole_.substr(whole_.size() - std::min<uint64_t>(count, whole_.size()));
        return std::move(answer.body);
      }
      if (cuts == retries)
        throw File_Error(url_, "the connection was cut " + std::to_string(cuts + 1) +
                                   " times while receiving its last bytes" +
                                   (answer.status == 200 ? " (the whole file: the server ignores byte ranges)" : ""));
      Pause(cuts + 1);
    }
  }

  uint64_t size() const override { return size_; }

  std::string read(uint64_t offset, uint64_t count) override {
    if (count == 0) return "";
    if (offset + count > size_)
      throw File_Error(url_, "bytes " + Span(offset, count) + " lie past its end (" + std::to_string(size_) + " bytes)");
    if (whole_held_) return whole_.substr(offset, count);
    std::string bytes;
    int cuts = 0;
    while (bytes.size() < count) {
      const uint64_t at = offset + bytes.size(), left = count - bytes.size();
      Answer answer = Request(std::to_string(at) + "-" + std::to_string(at + left - 1), at, left, false);
      bytes += answer.body;
      if (bytes.size() < count && ++cuts > retries)
        throw File_Error(url_, "the connection was cut " + std::to_string(cuts) + " times while receiving bytes " +
                                   Span(offset, count) + " (" + std::to_string(bytes.size()) + " received)");
      if (bytes.size() < count) Pause(cuts);
    }
    return bytes;
  }

  uint64_t bytes_received() const override { return received_; }
  uint64_t requests() const override { return requests_; }
  bool whole_file_held() const override { return whole_held_; }

private:
  // Before the next try after a cut connection: a little longer each time.
  static void Pause(int tries) { std::this_thread::sleep_for(std::chrono::milliseconds(200 * tries)); }

  static std::string Span(uint64_t offset, uint64_t count) {
    return std::to_string(offset) + " to " + std::to_string(offset + count - 1);
  }

  // Why the answer's headers show it is not the range [first, first + count) of the file held so far
  // ("" when it is). `tail`: the first request, which learns the file's length.
  std::string Check_Answer(const Answer &a, uint64_t first, uint64_t count, bool tail) const {
    const std::string asked = tail ? "its last " + std::to_string(count) + " bytes" : "bytes " + Span(first, count);
    if (!tail && ((!etag_.empty() && a.etag != etag_) || (etag_.empty() && !a.last_modified.empty() &&
                                                          a.last_modified != last_modified_)))
      return "the file changed on the server between two requests (now " +
             (a.etag.empty() ? "modified " + a.last_modified : "ETag " + a.etag) + ", was " +
             (etag_.empty() ? "modified " + last_modified_ : "ETag " + etag_) + ")";
    if (a.status == 412) return "the file changed on the server between two requests (HTTP 412)";
    if (a.status == 200) {
      if (tail) return ""; // the whole file: kept
      if (a.has_length && a.length != size_)
        return "the file changed on the server between two requests (now " + std::to_string(a.length) +
               " bytes, was " + std::to_string(size_) + ")";
      return "the server sent the whole file when asked for " + asked + " (it served byte ranges before)";
    }
    if (a.status != 206) return "the server refused " + asked + " (HTTP " + std::to_string(a.status) + ")";
    if (!a.has_range) return "the server answered " + asked + " without saying which bytes it sent (no Content-Range)";
    if (!tail && a.range_total != size_)
      return "the file changed on the server between two requests (now " + std::to_string(a.range_total) +
             " bytes, was " + std::to_string(size_) + ")";
    if (!tail && a.range_first != first)
      return "the server sent bytes from " + std::to_string(a.range_first) + " on when asked for " + asked;
    return "";
  }

  static size_t On_Header(char *data, size_t size, size_t count, void *self) {
    Take_Header(std::string(data, size * count), &static_cast<Curl_File *>(self)->answer_);
    return size * count;
  }

  static size_t On_Body(char *data, size_t size, size_t count, void *self_pointer) {
    Curl_File &self = *static_cast<Curl_File *>(self_pointer);
    Answer &a = self.answer_;
    self.received_ += size * count;
    if (a.body.empty() && a.refusal.empty()) {
      curl_easy_getinfo(self.easy_, CURLINFO_RESPONSE_CODE, &a.status);
      a.refusal = self.Check_Answer(a, self.asked_first_, self.asked_count_, self.asked_tail_);
    }
    if (!a.refusal.empty()) return 0; // stops the transfer: not a byte more of what is refused
    a.body.append(data, size * count);
    return size * count;
  }

  // One request for `range` (curl's form: "A-B" or "-N"); returns the answer, checked, with whatever
  // body came before a cut connection.
  Answer Request(const std::string &range, uint64_t first, uint64_t count, bool tail) {
    asked_first_ = first;
    asked_count_ = count;
    asked_tail_ = tail;
    answer_ = Answer();
    ++requests_;
    curl_easy_reset(easy_);
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server silent for a minute is taken as a cut connection.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "clip3d");
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, On_Header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, On_Body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    const CURLcode code = curl_easy_perform(easy_);
    Answer a = std::move(answer_);
    if (!a.refusal.empty()) throw File_Error(url_, a.refusal);
    if (a.status == 0) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &a.status);
    // A transfer cut short is resumed by the caller; any other failure ends the run.
    if (code != CURLE_OK && code != CURLE_PARTIAL_FILE && code != CURLE_RECV_ERROR &&
        code != CURLE_OPERATION_TIMEDOUT && code != CURLE_GOT_NOTHING)
      throw File_Error(url_, std::string("cannot be fetched: ") + curl_easy_strerror(code));
    a.complete = code == CURLE_OK;
    // An empty body never reached the check in On_Body.
    if (a.body.empty() && a.complete) {
      const std::string refusal = Check_Answer(a, first, count, tail);
      if (!refusal.empty()) throw File_Error(url_, refusal);
    }
    if (!tail && a.body.size() > count) a.body.resize(count); // never more than asked
    return a;
  }

  // From the first answer: the file's length and what names its version, for every later request.
  void Learn_File(Answer &a) {
    if (a.status == 200) {
      size_ = a.body.size();
      whole_ = std::move(a.body);
      whole_held_ = true;
    } else {
      size_ = a.range_total;
    }
    etag_ = a.etag;
    last_modified_ = a.last_modified;
    // A strong ETag (or else the date) makes the server send the whole file instead of a range of
    // another version, which Check_Answer then refuses after its headers.
    const std::string validator = etag_.rfind("W/", 0) == 0 ? last_modified_ : etag_;
    if (!validator.empty()) headers_ = curl_slist_append(headers_, ("If-Range: " + validator).c_str());
  }

  std::string url_;
  CURL *easy_ = nullptr;
  curl_slist *headers_ = nullptr;
  Answer answer_; // of the request under way
  uint64_t asked_first_ = 0, asked_count_ = 0;
  bool asked_tail_ = false;
  uint64_t size_ = 0, received_ = 0, requests_ = 0;
  std::string etag_, last_modified_;
  std::string whole_;
  bool whole_held_ = false;
};

std::unique_ptr<Url_File> Open(const std::string &url) { return std::make_unique<Curl_File>(url); }

const Url_Files table = {url_files_interface, Open};

} // namespace

} // namespace clip3d

extern "C" __attribute__((visibility("default"))) const clip3d::Url_Files *clip3d_url_files() { return &clip3d::table; }
