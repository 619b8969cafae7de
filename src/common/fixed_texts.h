// The fixed texts this system writes into its logs and its answers, with
// the spellings the cluster's other programs and administrators' scripts
// have known them by for years ("Innitialized", "unsuccesfull",
// "Disconected", "existant", "recieve", "Analized" included): they are
// matched as they stand, so never correct them. Where a text has a variable
// part, the fixed parts around it are here and the caller puts them
// together.
#pragma once

namespace yav::texts {

// The databank engine's log.
inline constexpr char kDatabankNotFound[] = "DATABANK NOT FOUND!!";
// These three open a bracketed name that the caller closes; only the first two say which cache.
inline constexpr char kDeCachedFromWriteCache[] = "DeCached from write cache [";
inline constexpr char kDeCachedFromReadCache[] = "DeCached from read cache [";
inline constexpr char kDeCachedLine[] = "DeCached [";
// Begins with "]" so that it closes the bracket a DeCached text opened.
inline constexpr char kValueAlreadyRecorded[] = "] value already recorded";
// Sits between two names: it closes the first bracket and opens the second, which the caller
// closes.
inline constexpr char kAllocatedSwap[] = "] ==>> allocated swap [";
// Opens the name that kSwapWaiting or kSwapTimedOut, each starting with "]", can close.
inline constexpr char kSwapConflict[] = "!!! Swap conflict [";
inline constexpr char kSwapWaiting[] = "] Waiting...";
inline constexpr char kSwapTimedOut[] = "] TIMEOUT. File removed.";
// Opens the temporary folder's bracket; kRunPathBetween closes it and opens the run path's, whose
// final "]" the caller writes.
inline constexpr char kDatabankAccessReady[] = "Innitialized databank access with tempdir [";
inline constexpr char kRunPathBetween[] = "], runpath [";

// The steps of a Set, as its log line tells them.
inline constexpr char kTrailRemoving[] = "Removing. ";
// These trail texts end with a blank, so several can follow one another in the same log line.
inline constexpr char kTrailAppending[] = "Appending. ";
inline constexpr char kTrailOverwriting[] = "Overwriting existant. ";
inline constexpr char kTrailInscribing[] = "Inscribing. ";
// kTrailEnlarged and kTrailEnlargedBytes surround a count: "String enlarged (to " 42 " bytes). ".
inline constexpr char kTrailEnlarged[] = "String enlarged (to ";
inline constexpr char kTrailEnlargedBytes[] = " bytes). ";
inline constexpr char kTrailStandardMethod[] =
    "Doesn't fit in or is empty (using standard method). ";
// Begins with a blank instead of ending with one, unlike the other trail texts.
inline constexpr char kTrailAlreadyRecorded[] = " Value already recorded. Aborting write.";

// The interface files' log.
inline constexpr char kInterfaceAccessReady[] = "Innitialized interface file access with tempdir [";
// kWroteDown and kReadEntry open a parenthesis that the caller closes.
inline constexpr char kWroteDown[] = "Wrote down (";
inline constexpr char kReadEntry[] = "Read (";
// Ends with a blank and opens no bracket, unlike the texts around it.
inline constexpr char kDeletedTopEntry[] = "Deleted top entry from ";

// The STATUS registry's log.
inline constexpr char kLocatedStatus[] = "Located STATUS databank in [";
// With kRegistrationRetrying it surrounds a name: "Registration was unsuccesfull [" name "].
// Retrying...".
inline constexpr char kRegistrationFailed[] = "Registration was unsuccesfull [";
inline constexpr char kRegistrationRetrying[] = "]. Retrying...";
inline constexpr char kUnregistered[] = "Unregistered application [";
inline constexpr char kRegisteredInformation[] = "Registered additional information (";
inline constexpr char kRetrievedInformation[] = "Retrieved additional information (";
// Opens a name that one of the three "determined" texts closes; each of those opens a second
// bracket for the value.
inline constexpr char kApplication[] = "Application [";
inline constexpr char kRunTimeDetermined[] = "]'s run time determined to be [";
inline constexpr char kRunDateDetermined[] = "]'s run date determined to be [";
inline constexpr char kRunPathDetermined[] = "]'s run path determined to be [";
inline constexpr char kRetrievedLocalId[] = "Retrieved local ID as [";
// Opens a name that kIsInstalledAs or kIsRunningAs closes before opening a second bracket.
inline constexpr char kDeterminedIf[] = "Determined if [";
inline constexpr char kIsInstalledAs[] = "] is installed as [";
inline constexpr char kIsRunningAs[] = "] is running as [";
inline constexpr char kSupposedToEnsure[] = "Supposed to make sure [";
inline constexpr char kIsRunningWaitingFor[] = "] is running...";
// Three brackets follow one another: the application, its path and its state; kRunningPathIs also
// opens a parenthesis that kRunningInState closes.
inline constexpr char kRunningApplication[] = "Running application [";
inline constexpr char kRunningPathIs[] = "] (path is [";
inline constexpr char kRunningInState[] = "]) in state [";
// Both begin with a blank, so they can be appended to a line already started.
inline constexpr char kAppNotInstalled[] = " App not installed";
inline constexpr char kAppNotYetRunning[] = " App not yet running, waiting...";

// The console messages' log: "Sent [entry] to [console input]".
inline constexpr char kSent[] = "Sent [";
inline constexpr char kSentTo[] = "] to [";

// The TAVO log.
inline constexpr char kLocatedTavo[] = "Located TAVO interface directory at [";
// The constant's name says Analyzed while the text says Analized; the text is what gets matched.
inline constexpr char kAnalyzedUrl[] = "Analized URL [";
// Like the other texts here that begin with a blank, these are appended to a line already started;
// those ending in "[" leave the closing bracket to the caller.
inline constexpr char kProtocol[] = " Protocol = [";
inline constexpr char kComputer[] = " Computer = [";
inline constexpr char kAnalyzingUrl[] = " Analizing provided URL";
inline constexpr char kSupposedToSend[] = "Supposed to send text [";
inline constexpr char kSentText[] = "Sent text [";
inline constexpr char kToProcess[] = " ToProcess = [";
inline constexpr char kToProcessType[] = " ToProcessType = [";
inline constexpr char kToNameSet[] = " ToName set to [";
inline constexpr char kToNameExcluded[] = " ToName excluded!";
inline constexpr char kToNameLastSource[] = " ToName set to source of last recieve!";
inline constexpr char kToProcessExcluded[] = " ToProcess excluded!";
inline constexpr char kToProcessFileLoc[] = " ToProcess set to standard FileLoc interface for [";
inline constexpr char kToProcessTavo[] = " ToProcess set to standard TAVO interface for [";
inline constexpr char kToProcessLeftAlone[] = " ToProcess left alone";
inline constexpr char kSourceProcessSet[] = " SourceProcess set to [";
inline constexpr char kSourceProcessExcluded[] = " SourceProcess excluded!";
inline constexpr char kSupposedToList[] = "Supposed to recieve directory list";
inline constexpr char kSupposedToUpload[] = "Supposed to upload";
inline constexpr char kSupposedToDownload[] = "Supposed to download";
inline constexpr char kSupposedToDelete[] = "Supposed to delete";
inline constexpr char kUploadRequested[] = " Upload requesting complete";
inline constexpr char kDownloadRequested[] = " Download requesting complete";
inline constexpr char kDeleteRequested[] = " Delete requesting complete";
inline constexpr char kFileLocalCopy[] = " File local, doing filecopy";
inline constexpr char kUploading[] = " Uploading";
inline constexpr char kDownloading[] = " Downloading";
inline constexpr char kProcessName[] = " ProcessName = [";
inline constexpr char kTargetComputer[] = " TargetComputer = [";
inline constexpr char kPath[] = " Path = [";
inline constexpr char kFromPath[] = " FromPath = [";
inline constexpr char kToPath[] = " ToPath = [";
inline constexpr char kTextSent[] = " Text sent";
inline constexpr char kDisplaying[] = "Displaying [";
inline constexpr char kDisconnected[] = "Disconected [";

// Answers to the console and to other computers' services.
inline constexpr char kToUser[] = "User:";
// kToUser followed directly by "!!", with no blank in between, while the CD answers have one.
inline constexpr char kPresent[] = "User:!!";
inline constexpr char kCdInserted[] = "User: CD inserted";
inline constexpr char kCdEjected[] = "User: CD ejected";
inline constexpr char kCdSupportService[] = "'YAV CD' support in ";
// Two request lines joined by CR LF, with no line end after the last.
inline constexpr char kCdSupportRequests[] = "CD Support: CD IN\r\nCD Support: CD OUT";
inline constexpr char kOpenService[] = "File/program opening service for YAV in ";
inline constexpr char kOpenProgram[] = "OPEN: ";
inline constexpr char kFtpService[] = "File transfer service for YAV in ";
// Unlike kCdSupportRequests, every line here ends with CR LF, the last one included.
inline constexpr char kFtpRequests[] =
    "FTP: Upload, aFilename, aComputer\r\nFTP: Query upload, aFilename\r\n"
    "FTP: Download destination, aFilename\r\n";
inline constexpr char kWriteService[] = "YAV Quick ASCII writing service in ";
inline constexpr char kWriteRequests[] = "WRITE: aFilename, aMessage";
// These three have no blank after "FTP:", unlike the same words in kFtpRequests; each ends in ", "
// before the file name.
inline constexpr char kFtpQueryUpload[] = "FTP:Query upload, ";
inline constexpr char kFtpDownloadDestination[] = "FTP:Download destination, ";
inline constexpr char kFtpDownloadDeclined[] = "FTP:Download declined, ";

// Control commands, as the console's shell reads them.
inline constexpr char kShellIp[] = "Shell: IP,";
// Some commands here end in "," and kShellReturn in ", ": the value the caller adds follows
// exactly as the fixed text leaves off.
inline constexpr char kShellSynchronize[] = "Shell: Please synchronize";
inline constexpr char kShellSendId[] = "Shell: Send ID";
inline constexpr char kShellSendIdList[] = "Shell: Send ID List";
inline constexpr char kShellId[] = "Shell: ID,";
inline constexpr char kShellRemove[] = "Shell: Remove,";
inline constexpr char kShellStatus[] = "Shell: Status,";
inline constexpr char kShellReturn[] = "Shell: Return, ";
// Begins with ": " so that it follows a name written before it.
inline constexpr char kShellEchoReply[] = ": Echo reply";
inline constexpr char kShellPlug[] = "Shell: YAV Plug,";

}  // namespace yav::texts
