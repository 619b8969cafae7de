// The fixed texts of the logs and answers, spelled as the cluster's other
// programs and administrators' scripts know them: a "corrected" spelling
// would break whoever matches them.
#include "common/fixed_texts.h"

#include <gtest/gtest.h>

#include <string_view>

#include "files/interface_files.h"
#include "host/service_pack.h"

namespace yav {
namespace {

// One row pairs a constant as the program defines it with the exact text the cluster expects. Both
// sides are string_view, so equality compares length and then every byte. A constant that differs
// only by a space, a bracket, letter case or a missing CR LF fails this row.
struct WrittenText {
  // The constant under test. Most come from texts, but InterfaceFiles::kHeader and kVersionText
  // are checked in the same table, so constants from several headers share one check.
  std::string_view code;
  // The literal as other programs and scripts match it. Many are fragments that open or close a
  // bracket or begin with a space. Those characters are part of what is matched, so keep them
  // exactly as written.
  std::string_view written;
};

// One test covers every text. Each row uses EXPECT rather than ASSERT, so a single run reports
// every changed text, not only the first one.
TEST(FixedTextsTest, EveryTextIsSpelledAsTheClusterKnowsIt) {
  // A local array of rows. Any new fixed text that others match needs its own row here. Row order
  // does not matter, because each row is checked on its own. A multi-line constant such as
  // kFtpRequests must carry CR LF after every line, including the last one where the literal has
  // it.
  const WrittenText kWritten[] = {
      {texts::kDatabankNotFound, "DATABANK NOT FOUND!!"},
      {texts::kDeCachedFromWriteCache, "DeCached from write cache ["},
      {texts::kDeCachedFromReadCache, "DeCached from read cache ["},
      {texts::kDeCachedLine, "DeCached ["},
      {texts::kValueAlreadyRecorded, "] value already recorded"},
      {texts::kAllocatedSwap, "] ==>> allocated swap ["},
      {texts::kSwapConflict, "!!! Swap conflict ["},
      {texts::kSwapWaiting, "] Waiting..."},
      {texts::kSwapTimedOut, "] TIMEOUT. File removed."},
      {texts::kDatabankAccessReady, "Innitialized databank access with tempdir ["},
      {texts::kRunPathBetween, "], runpath ["},
      {texts::kTrailRemoving, "Removing. "},
      {texts::kTrailAppending, "Appending. "},
      {texts::kTrailOverwriting, "Overwriting existant. "},
      {texts::kTrailInscribing, "Inscribing. "},
      {texts::kTrailEnlarged, "String enlarged (to "},
      {texts::kTrailEnlargedBytes, " bytes). "},
      {texts::kTrailStandardMethod, "Doesn't fit in or is empty (using standard method). "},
      {texts::kTrailAlreadyRecorded, " Value already recorded. Aborting write."},
      {texts::kInterfaceAccessReady, "Innitialized interface file access with tempdir ["},
      {texts::kWroteDown, "Wrote down ("},
      {texts::kReadEntry, "Read ("},
      {texts::kDeletedTopEntry, "Deleted top entry from "},
      {InterfaceFiles::kHeader, "--- Entry by VAZ Default on "},
      {texts::kLocatedStatus, "Located STATUS databank in ["},
      {texts::kRegistrationFailed, "Registration was unsuccesfull ["},
      {texts::kRegistrationRetrying, "]. Retrying..."},
      {texts::kUnregistered, "Unregistered application ["},
      {texts::kRegisteredInformation, "Registered additional information ("},
      {texts::kRetrievedInformation, "Retrieved additional information ("},
      {texts::kApplication, "Application ["},
      {texts::kRunTimeDetermined, "]'s run time determined to be ["},
      {texts::kRunDateDetermined, "]'s run date determined to be ["},
      {texts::kRunPathDetermined, "]'s run path determined to be ["},
      {texts::kRetrievedLocalId, "Retrieved local ID as ["},
      {texts::kDeterminedIf, "Determined if ["},
      {texts::kIsInstalledAs, "] is installed as ["},
      {texts::kIsRunningAs, "] is running as ["},
      {texts::kSupposedToEnsure, "Supposed to make sure ["},
      {texts::kIsRunningWaitingFor, "] is running..."},
      {texts::kRunningApplication, "Running application ["},
      {texts::kRunningPathIs, "] (path is ["},
      {texts::kRunningInState, "]) in state ["},
      {texts::kAppNotInstalled, " App not installed"},
      {texts::kAppNotYetRunning, " App not yet running, waiting..."},
      {texts::kSent, "Sent ["},
      {texts::kSentTo, "] to ["},
      {texts::kLocatedTavo, "Located TAVO interface directory at ["},
      {texts::kAnalyzedUrl, "Analized URL ["},
      {texts::kProtocol, " Protocol = ["},
      {texts::kComputer, " Computer = ["},
      {texts::kAnalyzingUrl, " Analizing provided URL"},
      {texts::kSupposedToSend, "Supposed to send text ["},
      {texts::kSentText, "Sent text ["},
      {texts::kToProcess, " ToProcess = ["},
      {texts::kToProcessType, " ToProcessType = ["},
      {texts::kToNameSet, " ToName set to ["},
      {texts::kToNameExcluded, " ToName excluded!"},
      {texts::kToNameLastSource, " ToName set to source of last recieve!"},
      {texts::kToProcessExcluded, " ToProcess excluded!"},
      {texts::kToProcessFileLoc, " ToProcess set to standard FileLoc interface for ["},
      {texts::kToProcessTavo, " ToProcess set to standard TAVO interface for ["},
      {texts::kToProcessLeftAlone, " ToProcess left alone"},
      {texts::kSourceProcessSet, " SourceProcess set to ["},
      {texts::kSourceProcessExcluded, " SourceProcess excluded!"},
      {texts::kSupposedToList, "Supposed to recieve directory list"},
      {texts::kSupposedToUpload, "Supposed to upload"},
      {texts::kSupposedToDownload, "Supposed to download"},
      {texts::kSupposedToDelete, "Supposed to delete"},
      {texts::kUploadRequested, " Upload requesting complete"},
      {texts::kDownloadRequested, " Download requesting complete"},
      {texts::kDeleteRequested, " Delete requesting complete"},
      {texts::kFileLocalCopy, " File local, doing filecopy"},
      {texts::kUploading, " Uploading"},
      {texts::kDownloading, " Downloading"},
      {texts::kProcessName, " ProcessName = ["},
      {texts::kTargetComputer, " TargetComputer = ["},
      {texts::kPath, " Path = ["},
      {texts::kFromPath, " FromPath = ["},
      {texts::kToPath, " ToPath = ["},
      {texts::kTextSent, " Text sent"},
      {texts::kDisplaying, "Displaying ["},
      {texts::kDisconnected, "Disconected ["},
      {kVersionText, "YAV Service Pack v119d"},
      {texts::kToUser, "User:"},
      {texts::kPresent, "User:!!"},
      {texts::kCdInserted, "User: CD inserted"},
      {texts::kCdEjected, "User: CD ejected"},
      {texts::kCdSupportService, "'YAV CD' support in "},
      {texts::kCdSupportRequests, "CD Support: CD IN\r\nCD Support: CD OUT"},
      {texts::kOpenService, "File/program opening service for YAV in "},
      {texts::kOpenProgram, "OPEN: "},
      {texts::kFtpService, "File transfer service for YAV in "},
      {texts::kFtpRequests,
       "FTP: Upload, aFilename, aComputer\r\nFTP: Query upload, aFilename\r\n"
       "FTP: Download destination, aFilename\r\n"},
      {texts::kWriteService, "YAV Quick ASCII writing service in "},
      {texts::kWriteRequests, "WRITE: aFilename, aMessage"},
      {texts::kFtpQueryUpload, "FTP:Query upload, "},
      {texts::kFtpDownloadDestination, "FTP:Download destination, "},
      {texts::kFtpDownloadDeclined, "FTP:Download declined, "},
      {texts::kShellIp, "Shell: IP,"},
      {texts::kShellSynchronize, "Shell: Please synchronize"},
      {texts::kShellSendId, "Shell: Send ID"},
      {texts::kShellSendIdList, "Shell: Send ID List"},
      {texts::kShellId, "Shell: ID,"},
      {texts::kShellRemove, "Shell: Remove,"},
      {texts::kShellStatus, "Shell: Status,"},
      {texts::kShellReturn, "Shell: Return, "},
      {texts::kShellEchoReply, ": Echo reply"},
      {texts::kShellPlug, "Shell: YAV Plug,"},
  };
  // Runs over every row with no early exit.
  for (const WrittenText& text : kWritten) {
    // On a mismatch, the failure shows both texts, so the changed characters can be read straight
    // from the test output.
    EXPECT_EQ(text.code, text.written);
  }
}

}  // namespace
}  // namespace yav
