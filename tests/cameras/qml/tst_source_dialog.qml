import QtQuick
import QtQuick.Layouts
import QtTest
import Korvex 1.0

// The source configuration overlay's flows over four virtual test cameras:
// live apply, cancel restores, confirm, disable, hotkey capture, and test
// cameras plugged in or pulled out while the program runs.
Item {
    id: root
    width: 1280
    height: 720

    SourceConfigDialog {
        id: dialog
        anchors.fill: parent
    }

    function child(name) { return testCase.findChild(dialog, name) }

    TestCase {
        id: testCase
        name: "SourceDialog"
        when: windowShown

        function init() { AppManager.reset(); dialog.visible = false }
        function cleanup() { dialog.visible = false; AppManager.reset() }

        // The overlay's buttons are placed by its layouts in the next polish
        // pass. A button that was hidden until now (DISABLE SOURCE outside
        // edit mode) still sits at 0,0 with no size before that pass, where a
        // click lands on CANCEL instead. Only the outermost layout is
        // scheduled for polishing, so waiting on the button's own row is not
        // enough: wait until the button has its place.
        function clickWhenPlaced(button) {
            tryVerify(function () { return button.width === button.Layout.preferredWidth }, 2000,
                      button.objectName + " is laid out")
            mouseClick(button)
        }

        function chooseCamera(index) {
            child("cameraCombo").currentIndex = index
            dialog.updateFormatsForSelectedCamera()
        }
        function chooseResolution(index) {
            child("resolutionCombo").currentIndex = index
            dialog.updateFpsForSelectedResolution()
        }

        function test_addModeAssignsAtOnceAndCancelRemovesIt() {
            AppManager.cameras.setCameraForChannel(1, "korvex-test://1", 640, 480, 30.0, "Default")
            dialog.openForChannel(2, false)
            verify(dialog.visible)
            compare(child("dialogTitle").text, "ADD VIDEO SOURCE (CHANNEL 2)")
            // the first camera not used by another channel, already live
            compare(AppManager.cameras.getCameraLinkForChannel(2), "korvex-test://2")
            verify(ChannelsModel.hasActiveVideo(2))
            verify(AppManager.cameras.isCameraRunningForChannel(2))
            clickWhenPlaced(child("cancelButton"))
            verify(!dialog.visible)
            compare(ChannelsModel.hasActiveVideo(2), false)
            compare(AppManager.cameras.getCameraLinkForChannel(2), "")
            verify(!AppManager.cameras.isCameraRunningForChannel(2))
        }

        function test_formatsOfTheChosenCamera() {
            dialog.openForChannel(1, false)
            compare(dialog.resolutionEntries, ["3840x2160 (4K UHD)", "1920x1080 (1080p FHD)", "1280x720 (720p HD)", "640x480 (SD)"])
            chooseResolution(0)
            compare(dialog.framerateEntries, ["30.00 fps (RGB24)"])
            chooseResolution(1)
            compare(dialog.framerateEntries, ["60.00 fps (RGB24)", "30.00 fps (RGB24)", "30.00 fps (MJPEG)", "25.00 fps (RGB24)"])
            compare(AppManager.frameWidthOnChannel(1), 1920)
        }

        function test_editCancelRestoresWhatTheChannelHad() {
            AppManager.cameras.setCameraForChannel(3, "korvex-test://2", 1280, 720, 60.0, "Partial (16-235 TV)")
            dialog.openForChannel(3, true)
            compare(child("dialogTitle").text, "CONFIGURE CHANNEL 3")
            compare(child("cameraCombo").currentIndex, 1)
            compare(child("resolutionCombo").currentText, "1280x720 (720p HD)")
            compare(child("framerateCombo").currentText, "60.00 fps (RGB24)")
            compare(child("rangeCombo").currentIndex, 2)
            chooseCamera(3)
            chooseResolution(3)
            compare(AppManager.cameras.getCameraLinkForChannel(3), "korvex-test://4")
            compare(AppManager.frameWidthOnChannel(3), 640)
            dialog.cancelAndClose()
            compare(AppManager.cameras.getCameraLinkForChannel(3), "korvex-test://2")
            compare(AppManager.cameras.getCameraWidthForChannel(3), 1280)
            compare(AppManager.cameras.getCameraFramerateForChannel(3), 60.0)
            compare(AppManager.cameras.getCameraColorRangeForChannel(3), "Partial (16-235 TV)")
            compare(AppManager.frameWidthOnChannel(3), 1280)
            verify(ChannelsModel.hasActiveVideo(3))
        }

        function test_cancelLeavesAStaleChannelWithoutARunningCamera() {
            AppManager.makeStale(4, "korvex-test://3")
            verify(!AppManager.cameras.isCameraRunningForChannel(4))
            dialog.openForChannel(4, true)
            verify(AppManager.cameras.isCameraRunningForChannel(4)) // the live preview runs meanwhile
            dialog.cancelAndClose()
            verify(!AppManager.cameras.isCameraRunningForChannel(4))
            compare(AppManager.cameras.getCameraLinkForChannel(4), "korvex-test://3")
            compare(AppManager.cameras.getCameraWidthForChannel(4), 640)
            verify(ChannelsModel.hasActiveVideo(4)) // as it was: an empty link leaves the model alone
        }

        function test_confirmNamesTheChannel_data() {
            return [
                { tag: "typed name", typed: "  WIDE SHOT ", expected: "WIDE SHOT" },
                { tag: "empty name", typed: "   ", expected: "CAM 2" }
            ]
        }
        function test_confirmNamesTheChannel(data) {
            dialog.openForChannel(2, false)
            compare(child("nameInput").text, "Source 2")
            child("nameInput").text = data.typed
            clickWhenPlaced(child("confirmButton"))
            verify(!dialog.visible)
            compare(ChannelsModel.getChannelName(2), data.expected)
            verify(AppManager.cameras.isCameraRunningForChannel(2))
        }

        function test_framerateIsAppliedOnConfirm() {
            dialog.openForChannel(1, false)
            chooseResolution(1)
            compare(AppManager.cameras.getCameraFramerateForChannel(1), 60.0)
            child("framerateCombo").currentIndex = 1
            compare(AppManager.cameras.getCameraFramerateForChannel(1), 60.0) // not yet
            dialog.applyAndClose()
            compare(AppManager.cameras.getCameraFramerateForChannel(1), 30.0)
        }

        function test_disableTakesTheCameraOffAndMovesTheProgram() {
            AppManager.cameras.setCameraForChannel(1, "korvex-test://1", 640, 480, 30.0, "Default")
            AppManager.cameras.setCameraForChannel(2, "korvex-test://2", 640, 480, 30.0, "Default")
            AppManager.activeSourceId = 1
            dialog.openForChannel(1, true)
            verify(child("disableButton").visible)
            clickWhenPlaced(child("disableButton"))
            verify(!dialog.visible)
            compare(ChannelsModel.hasActiveVideo(1), false)
            verify(!AppManager.cameras.isCameraRunningForChannel(1))
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://1") // the choice is remembered
            compare(AppManager.activeSourceId, 2)
        }

        // A second cancel (a stray click while closing) must not undo what a
        // later visit to the channel did.
        function test_aFinishedEditIsNotRolledBackTwice() {
            dialog.openForChannel(2, false)
            var first = dialog.edit
            clickWhenPlaced(child("confirmButton"))
            verify(AppManager.cameras.isCameraRunningForChannel(2))
            first.rollback()
            verify(AppManager.cameras.isCameraRunningForChannel(2))
            verify(ChannelsModel.hasActiveVideo(2))
        }

        function test_hotkeyCapture() {
            dialog.openForChannel(2, false)
            compare(child("keyText").text, "Key 2")
            mouseClick(child("keyCard"))
            verify(AppManager.isCapturingKeybind)
            compare(child("keyText").text, "Press Key...")
            keyPress(Qt.Key_Shift)
            verify(dialog.isListening)
            keyClick(Qt.Key_F7)
            verify(!dialog.isListening)
            verify(!AppManager.isCapturingKeybind)
            compare(AppManager.getSourceKey(1), Qt.Key_F7)
            compare(child("keyText").text, "F7")
            mouseClick(child("keyCard"))
            keyClick(Qt.Key_Escape)
            verify(!dialog.isListening)
            compare(AppManager.getSourceKey(1), Qt.Key_F7)
            dialog.cancelAndClose()
            compare(AppManager.getSourceKey(1), Qt.Key_F7)
        }

        function cameraNames() {
            var combo = child("cameraCombo")
            var names = []
            for (var i = 0; i < combo.count; ++i)
                names.push(combo.textAt(i))
            return names
        }
        function plugTestCameras(count) {
            AppManager.setTestCameraCount(count)
            AppManager.cameras.refreshCameraList() // what the system's report of a device change does
        }

        // A camera added while the program runs is offered when the dialog
        // opens, and while it is open once the system reports it; the
        // camera chosen stays chosen and live.
        function test_aCameraAddedWhileRunningIsListed() {
            AppManager.setTestCameraCount(2)
            dialog.openForChannel(1, false)
            compare(cameraNames(), ["Korvex Test Camera 1", "Korvex Test Camera 2"])
            dialog.cancelAndClose()

            AppManager.setTestCameraCount(3)
            dialog.openForChannel(1, false)
            compare(cameraNames(), ["Korvex Test Camera 1", "Korvex Test Camera 2", "Korvex Test Camera 3"])
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://1")

            plugTestCameras(4)
            compare(cameraNames().length, 4)
            compare(cameraNames()[3], "Korvex Test Camera 4")
            compare(child("cameraCombo").currentIndex, 0)
            chooseCamera(3)
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://4")
            clickWhenPlaced(child("confirmButton"))
            verify(AppManager.cameras.isCameraRunningForChannel(1))
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://4")
        }

        // Cameras pulled out while the dialog is open: when the chosen one
        // is gone, the first camera no other channel uses is chosen and
        // shown live; with none left nothing is applied. Other channels keep
        // their cameras, even ones no longer listed.
        function test_camerasPulledOutWhileOpen() {
            AppManager.setTestCameraCount(3)
            AppManager.cameras.setCameraForChannel(3, "korvex-test://3", 640, 480, 30.0, "Default")
            dialog.openForChannel(1, false)
            chooseCamera(1)
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://2")

            plugTestCameras(1)
            compare(cameraNames(), ["Korvex Test Camera 1"])
            compare(child("cameraCombo").currentIndex, 0)
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://1")
            verify(AppManager.cameras.isCameraRunningForChannel(1))
            verify(AppManager.cameras.isCameraRunningForChannel(3))
            compare(AppManager.cameras.getCameraLinkForChannel(3), "korvex-test://3")

            plugTestCameras(0)
            compare(cameraNames(), ["No cameras detected"])
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://1")
            verify(AppManager.cameras.isCameraRunningForChannel(1))
            verify(ChannelsModel.hasActiveVideo(3))

            // cancel still puts the channel back as it was: no camera
            dialog.cancelAndClose()
            verify(!AppManager.cameras.isCameraRunningForChannel(1))
            compare(AppManager.cameras.getCameraLinkForChannel(1), "")
            verify(AppManager.cameras.isCameraRunningForChannel(3))
        }

        // Once the dialog is hidden, a change of the list leaves the channel
        // with the camera it was given, even when that one is gone.
        function test_aHiddenDialogIgnoresTheList() {
            dialog.openForChannel(1, false)
            chooseCamera(1)
            dialog.visible = false
            plugTestCameras(1)
            compare(AppManager.cameras.getCameraLinkForChannel(1), "korvex-test://2")
            verify(AppManager.cameras.isCameraRunningForChannel(1))
        }

        function compressedCameraIndex() {
            for (var i = 0; i < dialog.availableCameras.length; ++i)
                if (dialog.availableCameras[i].link === "korvex-test-mjpeg://1") return i
            return -1
        }
        function recordAsTexts() { return dialog.recordAsOptions.map(function (o) { return o.text }) }
        // picks an entry of a list as the operator does: the index, then the list's activation
        function activate(name, index) {
            child(name).currentIndex = index
            child(name).activated(index)
        }

        // "Record as" offers the camera's own pictures for a compressed format
        // only; the choice and the format it was made on reach the channel.
        function test_recordAsFollowsTheFormat() {
            AppManager.listCompressedTestCamera(true)
            dialog.openForChannel(1, false)
            compare(recordAsTexts(), ["Encode"]) // the test camera gives raw pictures
            var index = compressedCameraIndex()
            verify(index >= 0)
            activate("cameraCombo", index)
            compare(dialog.resolutionEntries, ["1920x1080 (1080p FHD)", "1280x720 (720p HD)"])
            activate("resolutionCombo", 0)
            compare(dialog.framerateEntries, ["30.00 fps (MJPEG)", "30.00 fps (YUY2)"])
            compare(AppManager.cameras.getCameraFormatNameForChannel(1), "MJPEG")
            compare(recordAsTexts(), ["Encode", "Camera's own (MJPEG)"])
            compare(child("recordAsCombo").currentText, "Encode")
            activate("recordAsCombo", 1)
            compare(AppManager.cameras.getRecordAsForChannel(1), "camera")

            // the raw format of the same size: only Encode, applied on confirm
            activate("framerateCombo", 1)
            compare(recordAsTexts(), ["Encode"])
            compare(child("recordAsCombo").currentIndex, 0)
            clickWhenPlaced(child("confirmButton"))
            compare(AppManager.cameras.getCameraFormatNameForChannel(1), "YUY2")
            compare(AppManager.cameras.getRecordAsForChannel(1), "encode")
        }

        // Edit mode shows the channel's format and choice; cancel puts both back.
        function test_editShowsAndCancelRestoresTheChoice() {
            AppManager.listCompressedTestCamera(true)
            AppManager.cameras.setCameraForChannel(2, "korvex-test-mjpeg://1", 1920, 1080, 30.0, "Default", "MJPEG")
            verify(AppManager.cameras.setRecordAsForChannel(2, "camera"))
            dialog.openForChannel(2, true)
            compare(child("framerateCombo").currentText, "30.00 fps (MJPEG)")
            compare(child("recordAsCombo").currentText, "Camera's own (MJPEG)")
            activate("resolutionCombo", 1) // 1280x720: YUY2 only
            compare(AppManager.cameras.getCameraFormatNameForChannel(2), "YUY2")
            compare(AppManager.cameras.getRecordAsForChannel(2), "encode")
            compare(recordAsTexts(), ["Encode"])
            dialog.cancelAndClose()
            compare(AppManager.cameras.getCameraFormatNameForChannel(2), "MJPEG")
            compare(AppManager.cameras.getCameraWidthForChannel(2), 1920)
            compare(AppManager.cameras.getRecordAsForChannel(2), "camera")
            verify(AppManager.cameras.isCameraRunningForChannel(2))
        }

        // While a take runs the choice is shown, disabled, and kept.
        function test_recordAsIsFixedDuringATake() {
            AppManager.listCompressedTestCamera(true)
            AppManager.cameras.setCameraForChannel(2, "korvex-test-mjpeg://1", 1920, 1080, 30.0, "Default", "MJPEG")
            verify(AppManager.cameras.setRecordAsForChannel(2, "camera"))
            AppManager.setTakeRunning(true)
            dialog.openForChannel(2, true)
            compare(child("recordAsCombo").currentText, "Camera's own (MJPEG)")
            verify(!child("recordAsCombo").enabled)
            child("recordAsCombo").currentIndex = 0
            clickWhenPlaced(child("confirmButton"))
            compare(AppManager.cameras.getRecordAsForChannel(2), "camera")
            AppManager.setTakeRunning(false)
            dialog.openForChannel(2, true)
            verify(child("recordAsCombo").enabled)
        }

        function test_serbianTexts() {
            AppManager.currentLanguage = "SR"
            dialog.openForChannel(3, true)
            compare(child("dialogTitle").text, "PODEŠAVANJE ZA KANAL 3")
            AppManager.currentLanguage = "EN"
        }
    }
}
