# Test cases that keep a process of their own (every other case runs grouped,
# many to a process: see ZarnetTestGroups.cmake and docs/decisions.md).
#
#   zarnet_own_process(<test executable> <gtest patterns...>)
#
# A case keeps its process when it, or its fixture, does one of:
#   death    makes death assertions (EXPECT_EXIT, EXPECT_DEATH): the copy
#            GoogleTest forks must not inherit other cases' threads and state;
#   env      changes the process environment (setenv, unsetenv, ScopedEnv):
#            switches read once per process would keep an earlier case's
#            value, and a thread left by an earlier case may read it meanwhile;
#   fork     forks (fork, run_in_child): run_in_child refuses a process with
#            more than one thread, so a thread pool left by an earlier case
#            would fail it;
#   once     expects a message the code says once per process, which an
#            earlier case may already have said;
#   game     starts a game's saves (start_saving): its save file stays the
#            one in use for the rest of the process, which the restore
#            dialog of a later case would list.
# Run a new case of that kind in its own process by adding it here. A grouped
# run fails a case that forks, changes the environment (even if it sets it
# back) or makes death assertions (Corvessa/velmoor/tests/support/test_main.cpp).
macro(zarnet_own_process exe)
  list(APPEND ZARNET_OWN_PROCESS_${exe} ${ARGN})
endmacro()

# Executables whose cases take seconds of CPU each gain nothing from sharing a
# process and hold up the run when grouped: smaller groups spread them over
# the cores.
#
#   zarnet_test_group_size(<test executable> <cases per group>)
macro(zarnet_test_group_size exe size)
  set(ZARNET_TEST_GROUP_SIZE_${exe} ${size})
endmacro()

# Software rasteriser modules run on the CPU: up to tens of seconds a case.
zarnet_test_group_size(vantrel_tests 1)
# GPU cases on the software driver: with a cold shader cache (a fresh build
# folder) the raster programs' cases compile for up to a minute each.
zarnet_test_group_size(lumir_gpu_tests 3)

zarnet_own_process(filedialog_tests
  # ZarnetFrontend/filedialog/tests/file_dialog_test.cpp
  Dialogs.RequestsReachThePortalWithTheirKindTitleAndFilters  # fixture env
  Dialogs.DialogProgramsGetTheRequestAsArguments  # fixture env
  Dialogs.CancelAllEndsAnOpenPortalDialogAndClosesItsRequest  # fixture env
  Dialogs.CancelAllEndsAnOpenDialogProgram  # fixture env
  *PortalAnswers.ReachTheCallerAsSent/*  # fixture env
  *Fallback.AnswersWhereNoPortalDoes/*  # fixture env
)
zarnet_own_process(game_code_tests
  # game_code/tests/alignment_check_test.cpp
  AlignmentCheck.RefusedAddressesEndTheTestNamingWidthAddressAndPlace  # death
  # game_code/tests/console/arithmetic_test.cpp
  Arithmetic.DivisionByZeroReachesTheBreak  # fork
  # game_code/tests/planner/planner_handlers_press_test.cpp
  PressHandlers.WeightedButtonList  # once
)
zarnet_own_process(libzarnet_tests
  # Corvessa/libzarnet/tests/config_test.cpp
  ConfigTest.AModFolderThatCannotBeMadeIsTheCauseTold  # fork
  ConfigTest.AnApplyThatCannotBeWrittenCommitsNothing  # fork
  # Corvessa/libzarnet/tests/files_test.cpp
  SafeWriteTest.ReadOnlyAndPrivateFilesAreReplacedByBothWritersForAnOrdinaryUser  # fork
  SafeWriteTest.AFolderThatCannotBeWrittenAndAFullDiskFailTheWriteWithTheirCause  # fork
  # Corvessa/libzarnet/tests/mod_code_loading_test.cpp
  ModBinding.ImportsBindToExportsShimsAndOtherMods  # fork
  # Corvessa/libzarnet/tests/mod_context_test.cpp
  ModSystem.AListInAFolderTheUserCannotWriteHasThatCause  # fork
  # Corvessa/libzarnet/tests/mod_events_hooks_test.cpp
  ModEventsHooksFatal.IndicesBeyondTheTablesEndTheProgram  # fork
  # Corvessa/libzarnet/tests/mod_install_test.cpp
  InstallRecovery.AFileTheUserPutWhereTheCopyWasStays  # fork
  InstallRecovery.AJournalThatDoesNotReadLeavesTheFolderAsItIs  # fork
  InstallRecovery.TheOwnerFileTellsAStartWhetherTheBatchsProgramHasEnded  # fork
  # Corvessa/libzarnet/tests/mod_native_library_test.cpp
  NativeModCode.OfflineLibrariesAreBoundThroughTheirVariables  # fixture env
  NativeModCode.ALibraryReplacedAtTheSamePathIsLoadedAfresh  # fixture env
  NativeModCode.ALibraryFindsItsSiblingThroughOriginAndLeavesNoCopy  # fixture env
  NativeModCode.OfflineModsLoadTheLibraryBesideTheirPackage  # fixture env
  NativeModCode.OfflineModsCannotTakeOverHookedFunctions  # fixture env
  NativeModCode.OwnLibrariesMustBePlainFilesInTheModsFolder  # fixture env
  NativeModCode.ExportsOfEveryLibraryStayImportable  # fixture env
  # Corvessa/libzarnet/tests/overlays_test.cpp
  Overlays.LoadByRomRegistersAtTheGivenAddressOnly  # fork
  Overlays.ASectionGetsItsCartridgeOffsetFromTheImage  # fork
  FunctionLookupDeath.MissPrintsTheAddressAndExitsWithStatusOne  # death
  FunctionLookupDeath.TraceLinePrecedesEveryLookup  # death, env
  # Corvessa/libzarnet/tests/save_backups_test.cpp
  SavesTest.AKillDuringABackupCopyLeavesThePreviousBackupWhole  # fork
  SavesTest.BackupsMadeUnderAWrongClockGoByTheOrderTheyWereMadeIn  # env
  SavesTest.AClockSetBackPrunesNothingJustMade  # env
  SavesTest.ALockOnTheBackupsFolderHeldElsewhereHoldsNothingUp  # fork
  SavesTest.WhileALockTryWaitsTheRecordsGoOnWithoutAnother  # fork
  SavesTest.TwoCopiesRecordingWhileTheLockIsHeldElsewhereLoseNoLine  # fork
  SavesTest.ARecordWrittenAnewUnderTheLockKeepsTheLinesAppendedWithoutIt  # fork
  # Corvessa/libzarnet/tests/save_restores_test.cpp
  SavesTest.ARestoreWaitsForTheBackupOfTheSaveAndForItsRequestToBeUsedUp  # fork
  # Corvessa/libzarnet/tests/saves_test.cpp
  SavesTest.ProcessKilledBeforeTheRenameKeepsTheOldContent  # fork
  SavesTest.RandomKillsLoseNothingAcknowledged  # fork
  SavesTest.FatalExitFlushesPendingWrites  # fork
  SavesTest.ASwitchOfSaveFileKeepsTheProgressItCouldNotWrite  # fork
)
zarnet_own_process(lumir_tests
  # renderer/tests/application_test.cpp
  ApplicationCore.DecodesTheViWordsWithTheirMasks  # env
  ApplicationWithoutGpu.ApisOtherThanVulkanReturnTwoBeforeAnyInterfaceIsMade  # fixture env
  ApplicationWithoutGpu.ConfigurationFileOffLeavesItUnreadAndUnwrittenButMakesTheFolder  # fixture env
  ApplicationWithoutGpu.APausedDebuggerStillRaisesTheInterruptsButDrawsNothing  # fixture env
  ApplicationWithoutGpu.DeveloperKeysAreConsumedAndF1TogglesTheOverlayOnlyInDeveloperMode  # fixture env
  InspectHandOver.*  # fixture env
  # renderer/tests/common_test.cpp
  MappedFile.MapsAWholeFileAndReportsFailures  # fork
  # renderer/tests/crt_filter_test.cpp
  CrtFilterTest.MissingOrMismatchedLibrarySaysSoOnceAndLeavesThePlainPathAndTheProbeAgrees  # env
  CrtFilterTest.EnvironmentOverrideTable  # death, env
  CrtFilterTest.HdrMaskOverrideCompensatesTheBrightnessOnce  # death, env
  CrtFilterTest.MaskChangesBelowTheThresholdSetNothing  # death, env
  # renderer/tests/displayed_frame_test.cpp
  DisplayedFrameRules.DiagnosticSwitchesAreReadOnceFromTheEnvironment  # death, env
  # renderer/tests/draw_assembly_test.cpp
  DrawAssembly.DisplayListTextureRectangleConsumesThreeCommands  # fork
  DrawAssembly.RawTrianglesOutOfRangeNeverMisbehave  # fork
  # renderer/tests/f3d_decoders_test.cpp
  F3DDecoders.UnhandledF3DEX2MoveMemoryIsReportedSparsely  # fork
  # renderer/tests/frame_limits_test.cpp
  FrameLimits.LoopingListsStopAtTheFrameLimits  # fork
  # renderer/tests/frame_pacing_test.cpp
  PacingSwitches.ReadFromTheEnvironment  # death, env
  # renderer/tests/gbi_identification_test.cpp
  GBIIdentification.FailuresAndUnsupportedFamilyReport  # fork
  GBIIdentification.UnknownMicrocodeDiagnosticsAndMemoryEnd  # fork
  # renderer/tests/interpreter_test.cpp
  Interpreter.RunawayListsAreStopped  # fork
  Interpreter.MicrocodeCacheAndUnknownMicrocode  # fork
  Interpreter.ForcedMissSkipsExactlyOneTask  # env, fork
  Interpreter.ALoopLoadingUnknownMicrocodePrintsABoundedAmount  # fork
  # renderer/tests/present_queue_test.cpp
  PresentQueueDiagnostics.LuminanceCsvAndFrameDumpsCountTheirPresents  # death
  # renderer/tests/raster_shader_test.cpp
  RasterShaderMultisampling.PatternIsAlwaysOneSampleAndTheFirstCallSaysSo  # death
  # renderer/tests/rdp_state_test.cpp
  RDPState.TraceLinesAreSampled  # env, fork
  # renderer/tests/rsp_geometry_test.cpp
  RSPCamera.FloatMatricesTakeTheCameraPathOnlyWhenAsked  # env, fork
  RSPCamera.ForcedMatricesGetCameraIndependentRecords  # env, fork
  RSPCamera.DiagnosticSwitches  # env, fork
  # renderer/tests/rsp_state_test.cpp
  RSPState.OutOfRangeIndicesAndGuestReadsAreIgnored  # fork
  # renderer/tests/texture_cache_test.cpp
  TextureManager.TheDumpOptionReachesTheStateThroughTheEnvironment  # env
  # renderer/tests/texture_pack_loading_test.cpp
  TexturePackSaving.ASaveKilledAtAnyStepLeavesTheOldOrTheNewDatabase  # fork
  # renderer/tests/user_configuration_test.cpp
  ConfigurationJSON.WrongTypesResetEverythingAndReport  # fork
  # renderer/tests/user_paths_test.cpp
  UserPaths.DetectReadsHomeFromTheEnvironment  # env, fork
  # renderer/tests/user_switches_test.cpp
  UserSwitches.HdrPaperWhiteFollowsSettingsAndEnvironmentOverride  # env
  UserSwitches.HdrPaperOverrideIsClampedAndTheSwapChainFormatFollowsActivation  # env
  # renderer/tests/vi_test.cpp
  VI.CropFromTheEnvironment  # env
  # renderer/tests/workload_queue_test.cpp
  WorkloadTraces.SwitchesAreReadOnceFromTheEnvironment  # death, env
)
zarnet_own_process(lumir_tools_tests
  # renderer/tools/tests/debugger_views_test.cpp
  DebuggerFiles.*  # fixture env
  # renderer/tools/tests/preset_inspector_test.cpp
  LibraryFiles.*  # fixture env
  # renderer/tools/tests/file_dialog_test.cpp
  ToolDialogs.EachDialogAsksThePortalAndReturnsTheChoice  # fixture env
  ToolDialogs.IsOpenOnlyWhileADialogRuns  # fixture env
  ToolDialogs.WithoutAnyDialogNothingIsChosenAndOneLineSaysWhy  # fixture env
  ToolDialogs.AfterFinishDialogsReturnAtOnceUntilInitialized  # fixture env
)
zarnet_own_process(n64zarnet_tests
  # Corvessa/N64Zarnet/tests/live_generator_test.cpp
  LiveGeneratorTest.JumpTablesDispatchAndReportOutOfRangeEntries  # fork
  LiveGeneratorTest.CallsReachInnerFunctionsImportsAndBoundBaseFunctions  # fork
  LiveGeneratorTest.RuntimeServicesReachTheirEntries  # fork
)
zarnet_own_process(orvane_vulkan_tests
  # rhi/tests/vulkan/vulkan_base_test.cpp
  *VulkanBufferCopyTest.UploadCopyReadbackIsByteExact/*  # fixture env, fixture fork
  VulkanStartupTest.EmptyDriverListGivesNullInterfaceAndAMessage  # env, fork
  VulkanStartupTest.AllocationFailureEndsTheProcessWithAMessage  # fork
)
zarnet_own_process(qrv_port_display_tests
  # src/main/tests/display/launcher_display_test.cpp
  *LauncherPick.ReturnOnLoadRomPicksTheImageAndASecondReturnStartsTheGame/*  # env, fixture env, fixture fork, fork
  StoredLauncher.StartGameIsOfferedAtOnceAndTheEntriesWrapAround  # fixture fork
  StoredLauncher.ControlsAndSettingsOpenTheModalOnTheirTabAndClosingItBringsTheLauncherBack  # fixture fork
  StoredLauncher.AGameStartedElsewhereHidesTheShownLauncherWithOneLine  # fixture fork
  StoredLauncher.AnEnabledModeModMakesStartGameAskForTheModeAndStartsTheChosenOne  # fixture fork
  *QuitWithSettingsUntouched.TheFileKeepsWhatAnotherCopyWrote/*  # fixture fork
  *WindowModeToggle.TheNextStartHasTheModeLastToggled/*  # fixture fork
  StoredLauncher.InAGameThePowerButtonAsksFirstAndASignalDoesNot  # fixture fork
  StoredLauncher.AModListThatCannotBeWrittenIsToldOnTheModsPageAndTheChangeStaysInUse  # fixture fork, fork
  *QuitWithSettingsOpen.TheFileHoldsWhatThePageShowed/*  # fixture fork
  *DisplayLost.TheProgramEndsWithStatus1KeepingThePage/*  # fork
  # src/main/tests/display/program_display_test.cpp
  Program.QuittingWhileADeveloperFileDialogWaitsCancelsItAndEnds  # env
  Program.BootsPresentsFollowsAResizeAndQuitsInOrderWithEveryThreadEnded  # fork
  Program.BootsWithTheRendererPresentsFollowsAResizeAndQuitsInOrder  # fork
  Program.QuitAfterEndsTheProgramWithTheRendererInOrder  # fork
  Program.ClosingTheWindowWhileTheGameRunsQuitsInOrder  # fork
  Program.ATerminationSignalWhileTheGameRunsQuitsInOrderWithOneLine  # fork
  Program.WorkPostedToTheMainThreadRunsThereOnce  # fork
  Program.QuitAfterEndsTheProgramInOrderWithOneTimerAndOneLine  # fork
  # src/main/tests/display/hidden_window_display_test.cpp
  *HiddenWindow.PresentsNothingWhileTheGameRunsAndComesBackWhenShown/*  # fork
  # src/main/tests/display/first_window_display_test.cpp
  *FirstWindowUnderAWindowManager.*  # fixture env
  # src/main/tests/display/message_box_display_test.cpp
  *ErrorBoxUnderAWindowManager.*  # env, fork
  # src/main/tests/display/window_mode_display_test.cpp
  WindowModeUnderAWindowManager.PressesHoldsAndApplyKeepWindowPageAndFileTogetherAndTheNextStartTakesIt  # fork
  WindowModeUnderAWindowManager.AnApplyThatCannotBeWrittenLeavesTheWindowAndTheNextF11FlipsIt  # fork
  *WindowModeWithoutAWindowManagersFullScreen.*  # fork
  *WindowModeStartedInFullScreen.*  # fork
  *WindowModeUnderAWindowManagerThatComesLater.*  # fork
  *WindowModeUnderAWindowManagerThatEnds.*  # fork
  *WindowModeUnderAWindowManagerReplacedInFullScreen.*  # fork
  *WindowModeCoveringTheScreenWhenAWindowManagerStarts.*  # fork
  # src/main/tests/display/server_keys_display_test.cpp
  ServerKeys.EachNamedKeyIsTheScancodeSdlGivesItsEventsWhateverTheLayout  # fork
  # src/main/tests/display/typing_focus_display_test.cpp
  *TypingAroundAChangeOfFocus.*  # env, fork
  # src/main/tests/display/input_method_display_test.cpp
  *UnderAnInputMethod.*  # env, fork
  # src/main/tests/display/clipboard_reader_display_test.cpp
  ClipboardReader.*  # fixture fork
  ProgramsCopyAsked.*  # fixture fork
  # src/main/tests/display/key_order_display_test.cpp
  KeyOrderHold.*  # fork
  *XlibsOwnInputMethod.*  # fork
  # src/main/tests/display/quit_requests_display_test.cpp
  DisplayErrors.*  # fork
)
zarnet_own_process(qrv_port_tests
  # src/main/tests/audio_output_test.cpp
  AudioOutput.WithoutADeviceTheQueueStillDrainsAtTheOutputRate  # env, fork
  # src/main/tests/composed_keys_test.cpp
  ComposedKeys.TheComposeFileIsThatOfTheLocaleXlibHas  # env
  ComposedKeys.TheUsersOwnFileComesFirst  # env
  ComposedKeys.WithNoSequencesADeadKeyTypesNothingAndItsLetterItself  # env
  ComposedKeys.XLOCALEDIRIsReadAsXlibReadsIt  # env
  ComposedKeys.FilesKeptFromXlibComposeNothingAndXlibIsGivenNone  # env
  # src/main/tests/crash_handler_test.cpp
  *CrashHandlerTest.PrintsTheSignalAndAddressThenExitsNonZero/*  # fixture fork, fork
  *CrashOnRuntimeThread.AStackOverflowThereIsReported/*  # fixture fork, fork
  # src/main/tests/debug_switches_test.cpp
  TickSwitches.AcceptWholePositiveTicksSortedWithoutRepeats  # fork
  DebugSwitches.MalformedValuesAreReportedAndLeaveTheirSwitchOff  # fork
  DebugHooksTest.ASnapshotThatCannotBeWrittenIsReported  # fork
  # src/main/tests/game_test.cpp
  BootHook.AMissingSectionIsReportedAtGameStart  # fork
  BootHook.HandsGuestMemoryAndTheImageSizeToTheImageSectionsRegistrar  # fork
  ViCallback.CountsRetracesOnceTheGameHasStarted  # fork
  # src/main/tests/input_script_test.cpp
  InputScriptEndToEnd.TheConsolePadStateIsTheScriptedOne  # fork
  InputScriptSwitches.UnreadableOrMalformedScriptsAreReportedAndAttachNothing  # env, fork
  InputScriptSwitches.ValidScriptsAttachOnePadEach  # env, fork
  # src/main/tests/lumir_context_test.cpp
  LumirContext.ADirect3DRequestFailsWithTwoBeforeAnyInterfaceIsMade  # env
  # src/main/tests/quit_requests_test.cpp
  TerminationSignals.*  # fork
  # src/main/tests/startup_test.cpp
  Startup.OutputIsLineBufferedEvenIntoAPipe  # env, fork
  Startup.WithoutADisplayTheProgramSaysSoAndEndsWithStatus1  # env, fork
  Startup.AQuitThatCouldNotWriteWhatTheMenusHeldEndsWithStatus1  # env, fork
  # src/main/tests/startup_test.cpp (through run_startup)
  Startup.RunsItsStepsAndSeamsInTheirFixedOrder  # fork
  Startup.CommandLineTurnsOnTextureDumpingAndIgnoresUnknownArguments  # fork
  Startup.AutobootStartsTheGameInsteadOfRegisteringTheLauncher  # fork
  Startup.AutobootWithoutAUsableImageSaysExactlyWhatIsWrong  # fork
  Startup.RemovesOrphanedTemporaryFilesOfTheDataFolder  # fork
  # src/main/tests/texture_pack_mods_test.cpp
  TexturePackMods.PacksAndModsAsArchiversMakeThemAreListedAndTheirPackLoads  # fork
  TexturePackScan.ALargePackDatabaseIsCheckedWithinAnAddressSpaceLimit  # fork
)
zarnet_own_process(velmoor_tests
  # Corvessa/velmoor/tests/child_process_test.cpp
  ChildProcess.AFreshCopyRereadsWhatAForkInherits  # env, fork
  ChildProcess.AForkWhileAnotherThreadRunsIsRefused  # fork
  ChildProcess.EachCallRunsItsOwnBody  # fork
  # Corvessa/velmoor/tests/fatal_exit_test.cpp
  FatalExit.HooksPrintTheirTextAndExitWithStatusOne  # fork
  FatalExit.QuickExitPrintsAndSkipsDestructorsAndHandlers  # fork
  FatalExit.UnhandledStatusBitsEndTheProgram  # fork
  FatalExit.PreExitHookRunsOnceBeforeEveryFatalPath  # fork
  FatalExit.MessageBoxReachesStderrAndTheCallback  # fork
  # Corvessa/velmoor/tests/guest_memory_test.cpp
  GuestMemoryDeathTest.AccessPastTheWritablePartFaults  # death
  # Corvessa/velmoor/tests/threads_test.cpp
  ThreadsAtExit.ExitWhileGameThreadsRunEndsWithItsStatus  # fork
)
zarnet_own_process(zarnetinput_tests
  # ZarnetFrontend/input/tests/controls_file_test.cpp
  ControlsFile.AReadOnlyFileIsSavedAndStaysReadOnly  # fork
)
zarnet_own_process(zarnetinput_defaults_tests
  # ZarnetFrontend/input/tests/defaults/default_freeze_test.cpp
  DefaultBindings.SettersBeforeFirstReadThenFrozen  # fork
  DefaultBindings.ReadingWithNoDeviceAlsoFreezes  # fork
)
zarnet_own_process(zarnetui_gpu_tests
  # ZarnetFrontend/zarnetui/tests/gpu/config_modal_test.cpp
  SystemTab.ARestoreOfAModsSaveSaysWhenItHappensOrWhyItCannot  # game
  # ZarnetFrontend/zarnetui/tests/gpu/mods_tab_test.cpp
  ModsTab.InstallModsHandsThePickedFilesToTheDropFlow  # env
  ModsTab.OpenModsFolderSaysWhenTheFolderCannotBeOpenedAndWhereItIs  # env
  ModsTab.ADroppedPackageAsArchiversMakeItListsEachMod  # fork
)
zarnet_own_process(zarnetui_tests
  # ZarnetFrontend/zarnetui/tests/file_services_test.cpp
  DataFolder.TheProcessUsesItsEnvironmentAndProgramFolder  # env
  ProgramConfig.HighFrameRateFromTheEnvironmentReplacesAnActiveRateAbove30  # env
  *OpenFileDialogs.CallTheirCallbackOnceOnTheMainThread/*  # env, fixture env
  MainThread.QuittingClosesOpenDialogsWithoutCallingBack  # env
  # ZarnetFrontend/zarnetui/tests/graphics_tab_test.cpp
  GraphicsTab.StressSwitchAlternatesBThenA  # env
  # ZarnetFrontend/zarnetui/tests/launcher_test.cpp
  Launcher.DefaultPageListsTheFiveEntriesUnderTitleAndVersion  # fixture env
  Launcher.AStoredValidImageOffersStartGameAtOnce  # fixture env
  Launcher.ARegisteredInitCallbackReplacesTheDefaultPage  # fixture env
  Launcher.ASecondOptionsMenuReplacesAndDestroysTheFirst  # fixture env
  *LauncherPick.AcceptsTheGameInAnyByteOrderAndNamesEveryRefusal/*  # fixture env
  # ZarnetFrontend/zarnetui/tests/mod_installer_test.cpp
  ModInstallerTest.PackagesAsArchiversMakeThemInstallWhereTheScanReadsThem  # fork
  ModInstallerTest.APreviousVersionThatCannotBeRemovedNeitherLoadsNorBlocks  # fork
  # ZarnetFrontend/zarnetui/tests/mod_installer_interruptions_test.cpp
  ModInstallerTest.APreparedBatchGoesAtTheNextStartOnceItsProgramHasEnded  # fork
  ModInstallerTest.AnInstallKilledAtAnyStepIsWholeAtTheNextStart  # fork
  ModInstallerTest.AnUpdateAStartCannotMendIsNotLoadedAndIsNamedUntilOneCan  # fork
  ModInstallerTest.ASecondStartLeavesTheBatchOfAProgramStillRunning  # fork
  # ZarnetFrontend/zarnetui/tests/mod_installer_space_test.cpp
  ModInstallerTest.AModsFolderWithFewInodesLeftSaysSo  # fork
  # ZarnetFrontend/zarnetui/tests/ui_api_events_test.cpp
  *ModCallbackRecords.WordsOfTheRecordAndTheCallsRegisters/*  # fixture death
  ModCallbacksDeathTest.RunningWithAnotherContextOpenIsFatal  # death
  # ZarnetFrontend/zarnetui/tests/ui_context_test.cpp
  *ContextMisuse.EndsTheProcessWithItsMessage/*  # death, fixture death
)
zarnet_own_process(zrml_tests
  # ZarnetFrontend/rml/tests/platform_test.cpp
  SdlEvents.TranslateScalesPointsToPixelsAndMapsEachKind  # env
  SdlSystem.CopiesArePostedAndEachPasteReadsTheClipboardAsItWasAtItsKey  # fixture env
  SdlSystem.KeyboardActivationIsPostedAndLeavesTextInputAndTheClipboardAlone  # fixture env
  SdlSystem.EndingACompositionResetsTheInputMethodAndQueuesTheResetsMark  # fixture env
  SdlSystem.CursorChangesArePostedOnlyWhenTheNameChanges  # fixture env
  SdlSystem.ClockPixelScaleAndInlinePosting  # fixture env
  SdlSystem.KeyAndTextEventsReachTheContext  # fixture env
  SdlSystem.MouseEventsReachTheElementUnderThePointerAndTheCursorFollowsIt  # fixture env
  SdlSystem.EveryPasteKeyGetsItsReadsTextHoweverManyWait  # fixture env
  SdlSystem.APasteWaitsNoLongerThanItsAnswerTimeAndNotAtAllForTheUIsOwnCopy  # fixture env
  SdlSystem.TheReaderIsToldOfEachCopyOnceSDLHoldsIt  # fixture env
  # ZarnetFrontend/rml/tests/scenario_test.cpp
  Scenario.SettingsRowsDrivenBySdlEvents  # fixture env
)
