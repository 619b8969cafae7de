// The relay's request directory, the TAVO-side receive, and addresses.
#include "common/fixed_texts.h"
#include "tavo/tavo.h"

namespace yav {

// Overwrites the held directory with the root databank's TAVO_COMM entry on every call. The empty
// log line keeps this entry apart from the ones that follow.
void Tavo::LocateInterfaceDirectory() {
  directory_ = data_.Query(kRootDatabank, "TAVO_COMM");
  if (!Logging()) return;
  Log(texts::kLocatedTavo + directory_ + "]");
  Log("");
}

// Looks the directory up only while none is held. An empty query result therefore leads to a fresh
// lookup on the next call.
void Tavo::EnsureDirectory() {
  if (directory_.empty()) LocateInterfaceDirectory();
}

// Keeps the sender of the last received text; TargetLine addresses a request to it when no target
// computer is named.
std::string Tavo::ReceiveText(std::string_view appName) {
  std::string text = messaging_.Receive(appName, 0);
  lastReceiveSource_ = messaging_.LastSource();
  return text;
}

URLParts Tavo::AnalyzeURL(std::string_view url) {
  EnsureDirectory();
  URLParts parts;
  const std::size_t colon = url.find(':');
  // A text without a colon yields three empty fields.
  if (colon == std::string_view::npos) return parts;
  const std::size_t slashes = url.find("//");
  if (slashes == std::string_view::npos) {
    // Not an address but a path with a drive ("C:\Data"): a local path.
    parts.Computer = status_.GetLocalID();
    parts.Path = std::string(url);
  } else {
    parts.Protocol = std::string(url.substr(0, colon));
    const std::string_view rest = url.substr(slashes + 2);
    const std::size_t slash = rest.find('/');
    parts.Computer =
        slash == std::string_view::npos ? status_.GetLocalID() : std::string(rest.substr(0, slash));
    parts.Path = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
  }
  if (Logging()) {
    Log(texts::kAnalyzedUrl + std::string(url) + "]");
    Log(texts::kProtocol + parts.Protocol + "]");
    Log(texts::kComputer + parts.Computer + "]");
    Log(texts::kPath + parts.Path + "]");
  }
  return parts;
}

}  // namespace yav
