// The walk over batches and their message files.
#include "Quillora/Shared/SendDaemon/MessageIterator.h"

#include "Platform/FileSystem.h"
#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace SendDaemon {
namespace {

// Walks two nested directory listings, the outer one over batch folders and the inner one over the
// message files of the current batch. Moving forward drains the inner listing, then lets the outer
// one open the next batch, until a message is found or the batches run out. Both open handles
// belong to the iterator, and the current path is non-empty only while the cursor stands on a
// message.
constexpr const char* kUnit = "MessageIterator";
constexpr int kClosedBatchSearchLine = 264;
constexpr int kClosedMessageSearchLine = 346;

}  // namespace

CMessageIterator::~CMessageIterator() { Close(); }

bool CMessageIterator::Initialize(const std::string& folder) {
  m_folder = folder;
  MoveFirst();
  return true;
}

bool CMessageIterator::InitializeFromBatchFolder(const CBatchFolder& folder) {
  std::string path;
  // On failure the earlier folder and cursor position stay as they were.
  if (!folder.GetPath(path)) return false;
  return Initialize(path);
}

// Keeps m_folder, so MoveFirst can reopen the same folder afterwards.
void CMessageIterator::Close() {
  if (m_messageSearch != nullptr) ::closedir(m_messageSearch);
  if (m_batchSearch != nullptr) ::closedir(m_batchSearch);
  m_messageSearch = nullptr;
  m_batchSearch = nullptr;
  m_currentBatch.clear();
  m_currentMessage.clear();
}

bool CMessageIterator::MoveFirst() {
  Close();
  m_batchSearch = ::opendir(ToSystemPath(m_folder).c_str());
  // A folder that cannot be opened gives the same error text as one without batches.
  if (m_batchSearch == nullptr || !NextBatch()) {
    SetLastErrorText(std::string("No batch folders."));
    return false;
  }
  if (NextMessageInBatch()) return true;
  // The first batch may hold no messages: with an empty batch A and then B holding 1.eml, MoveNext
  // finds A exhausted and goes on to B.
  return MoveNext();
}

bool CMessageIterator::MoveNext() {
  if (m_messageSearch == nullptr && m_batchSearch == nullptr) {
    SetLastErrorToInternalError(kUnit, kClosedMessageSearchLine);
    return false;
  }
  // A loop, because several batches in a row may be empty. At the end the outer listing stays
  // open, so a further call reports "No more messages." again.
  while (!NextMessageInBatch()) {
    if (!NextBatch()) {
      SetLastErrorText(std::string("No more messages."));
      return false;
    }
  }
  return true;
}

// Opens the next batch (a folder not beginning with ".") for its messages.
bool CMessageIterator::NextBatch() {
  if (m_messageSearch != nullptr) ::closedir(m_messageSearch);
  m_messageSearch = nullptr;
  m_currentMessage.clear();
  if (m_batchSearch == nullptr) {
    SetLastErrorToInternalError(kUnit, kClosedBatchSearchLine);
    return false;
  }
  while (const dirent* entry = ::readdir(m_batchSearch)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    const std::string batch = JoinPath(m_folder, name);
    if (!IsDirectory(batch)) continue;
    m_messageSearch = ::opendir(ToSystemPath(batch).c_str());
    // A batch that cannot be opened, for instance one removed meanwhile, is passed over without
    // ending the walk.
    if (m_messageSearch == nullptr) continue;
    m_currentBatch = batch;
    return true;
  }
  return false;
}

bool CMessageIterator::NextMessageInBatch() {
  m_currentMessage.clear();
  if (m_messageSearch == nullptr) return false;
  while (const dirent* entry = ::readdir(m_messageSearch)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !Platform::MatchNamePattern(name, "*.eml")) continue;
    const std::string path = JoinPath(m_currentBatch, name);
    // The listing tells the kind of entry on most file systems; only an unknown one is asked.
    if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && IsDirectory(path))) continue;
    m_currentMessage = path;
    return true;
  }
  return false;
}

bool CMessageIterator::GetCurrentMessage(std::string& path) const {
  // The file is looked up at the time of the call, so it can still vanish before the caller opens
  // it.
  if (m_messageSearch == nullptr || m_currentMessage.empty() || !PathExists(m_currentMessage)) {
    SetLastErrorText(std::string("No current message."));
    return false;
  }
  path = m_currentMessage;
  return true;
}

bool CMessageIterator::GetListedMessage(std::string& path) const {
  // Unlike GetCurrentMessage, this leaves the last error untouched.
  if (m_messageSearch == nullptr || m_currentMessage.empty()) return false;
  path = m_currentMessage;
  return true;
}

}  // namespace SendDaemon
