// The start-up and shut-down sequence of the program.
#include "Quillora/gui/shell/ProgramLifetime.h"

#include <memory>

#include "Platform/NamedMutex.h"
#include "Platform/PlatformError.h"
#include "Platform/SystemFolders.h"
#include "Platform/ThreadLauncher.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/SendDaemon/VekMessageLogger.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/LogLineHook.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/engine/pass/EnginePassFunctions.h"
#include "Quillora/engine/worker/WorkerThread.h"
#include "Quillora/gui/shell/InstanceChannel.h"
#include "Quillora/gui/shell/ShellText.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/StoreStartup.h"

namespace {

constexpr CSettingKey kConfigured{"Execution", "Configured", "", 0};
constexpr CSettingKey kHangUp{"Connection", "HangUp", "", 0};

// The repair question of this start went unanswered: the end of the run keeps the
// mark of an unclean end. Set and read on the GUI thread only.
bool g_repairUnsettled = false;

CInstanceListener& Listener() {
  static CInstanceListener* listener = new CInstanceListener;  // its thread may outlive statics
  return *listener;
}

}  // namespace

std::string CheckDataFolder() {
  std::string folder = Platform::GetDataFolderPath();
  if (folder.empty()) ThrowVekException("Unable to locate the application data folder.", 0);
  if (PathExists(folder) && !IsDirectory(folder)) ThrowVekException(ResourceWithText(IDS_DATA_PATH_NOT_FOLDER, folder));
  if (!TryCreateFolderTree(folder)) ThrowVekException(ResourceWithText(IDS_DATA_FOLDER_NOT_CREATED, folder));
  folder = GetAppDataFolder();
  if (!ChangeDirectory(folder)) ThrowVekExceptionFromResource(IDS_WORKING_FOLDER_FAILED, Platform::GetLastPlatformError());
  return folder;
}

StartOutcome StartProgram(const ProgramParts& parts) {
  const std::string dataFolder = CheckDataFolder();

  switch (Platform::TakeInstanceMutex(Platform::kInstanceMutexName, dataFolder)) {
    case Platform::InstanceMutexResult::Taken:
      break;
    case Platform::InstanceMutexResult::HeldByAnotherProcess:
      if (ActivateRunningInstance(GetInstanceSocketPath(dataFolder))) return StartOutcome::OtherInstanceActivated;
      ThrowVekExceptionFromResource(IDS_ALREADY_RUNNING);
    case Platform::InstanceMutexResult::Failed:
      ThrowVekException(ResourceWithText(IDS_DATA_FOLDER_NOT_CREATED, dataFolder), Platform::GetLastPlatformError());
  }

  if (parts.showSplash) parts.showSplash();

  if (!BeginStoreSession()) {
    WriteEventLogFromResource(LOG_WARNING, IDS_UNCLEAN_SHUTDOWN_LOGGED);
    if (parts.repairDatabases && !parts.repairDatabases()) g_repairUnsettled = true;
  }

  // Sender threads start through the launcher and take its priority: it must be made
  // here, at the program's own priority, not later from the lowered worker.
  Platform::PrepareThreadLauncher();

  InstallDataFieldValueSource();
  InstallEngine();

  SendDaemon::CMessageLogger::SetInstance(new CVekMessageLogger);
  if (!SendDaemon::GetSendDaemon().Initialize(JoinPath(dataFolder, "Mail/Outbox"))) {
    ThrowVekException(GetLastErrorText());
  }

  Platform::IStatusSink* sink = parts.createMainWindow ? parts.createMainWindow() : nullptr;
  Platform::RegisterStatusSink(sink);
  if (parts.logLinesQueued) Shell::SetLogLineReceiver(parts.logLinesQueued);
  if (parts.activate) {
    // Without the socket a later start only reports that one runs; this one goes on.
    (void)Listener().Start(GetInstanceSocketPath(dataFolder), parts.activate);
  }

  if (ReadIntSettingByKey(kConfigured) == 0 && parts.firstStart && parts.firstStart()) {
    WriteIntSettingByKey(1, kConfigured);
  }

  SetWorkerHooks({[] { (void)GetMailingLists(); }, [] { ClearDataFields(); }});
  StartWorkerThread();
  return StartOutcome::Started;
}

void EndProgram(const ProgramParts& parts) {
  Listener().Stop();
  EndWorkerThread();
  if (ReadIntSettingByKey(kHangUp) != 0) HangUpDialUp();
  Platform::RegisterStatusSink(nullptr);
  Shell::SetLogLineReceiver({});
  if (parts.closeWindows) parts.closeWindows();
  SendDaemon::GetSendDaemon().Clear();
  if (!g_repairUnsettled) EndStoreSession();
}
