import QtQuick
import QtTest
import Korvex 1.0

Item {
    id: top
    width: 700
    height: 520

    AudioMixerPanel { id: panel; width: 700; height: 520 }

    function findChild(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findChild(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "MixerPanel"
        when: windowShown
        function init() { failOnWarning(/.*/) }

        function test_contentWidthFitsFiveStrips() {
            compare(panel.contentWidth, 636)
            compare(panel.implicitWidth, 320)
        }

        function test_scrollHintFollowsTheWidth() {
            panel.width = 700
            wait(0)
            compare(findChild(panel, "scrollHint").text, "5 Channels • All visible")
            verify(!findChild(panel, "scrollBar").visible)
            panel.width = 400
            wait(0)
            compare(findChild(panel, "scrollHint").text, "Scroll ◀ ▶ for all channels")
            verify(findChild(panel, "scrollBar").visible)
            panel.width = 700
        }

        function test_muteAndSoloReachTheBackend() {
            var strip = findChild(panel, "channelStrip2")
            verify(strip)
            verify(!AppManager.audio.isChannelAudioMuted(2))
            mouseClick(findChild(strip, "muteButton"))
            verify(AppManager.audio.isChannelAudioMuted(2))
            tryCompare(strip, "muted", true)
            mouseClick(findChild(strip, "muteButton"))
            verify(!AppManager.audio.isChannelAudioMuted(2))
            mouseClick(findChild(strip, "soloButton"))
            verify(AppManager.audio.isChannelAudioSolo(2))
            tryCompare(strip, "solo", true)
            mouseClick(findChild(strip, "soloButton"))
            verify(!AppManager.audio.isChannelAudioSolo(2))
        }

        // Changes made elsewhere (the remote, another window) show at once:
        // the strip reads the channel model's roles, nothing polls.
        function test_stripFollowsTheBackendAtOnce() {
            var strip = findChild(panel, "channelStrip3")
            var fader = findChild(strip, "fader")
            AppManager.audio.setChannelAudioMute(3, true)
            compare(strip.muted, true)
            AppManager.audio.setChannelAudioMute(3, false)
            compare(strip.muted, false)
            AppManager.audio.setChannelAudioSolo(3, true)
            compare(strip.solo, true)
            AppManager.audio.setChannelAudioSolo(3, false)
            AppManager.audio.setChannelSeparateAudioEnabled(3, true)
            compare(strip.separate, true)
            AppManager.audio.setChannelSeparateAudioEnabled(3, false)
            compare(strip.separate, false)
            AppManager.audio.setChannelAudioVolume(3, 0.25)
            compare(fader.value, 0.25)
            AppManager.audio.setChannelAudioVolume(3, 0.8)
            compare(fader.value, 0.8)
            AppManager.audio.setAudioInputForChannel(3, "None")
            compare(strip.inputName, "None")
            AppManager.audio.setAudioInputForChannel(3, "")
            compare(strip.inputName, "")
        }

        // After the operator moved a fader, a value set elsewhere still moves it.
        function test_faderFollowsTheBackendAfterAMove() {
            var fader = findChild(findChild(panel, "masterStrip"), "fader")
            verify(fader)
            AppManager.audio.setMasterAudioVolume(0.5)
            compare(fader.value, 0.5)
            mouseDrag(fader, fader.width / 2, fader.height / 2, 0, -fader.height / 4)
            verify(Math.abs(AppManager.audio.masterAudioVolume() - fader.value) < 1e-6)
            verify(fader.value > 0.55)
            AppManager.audio.setMasterAudioVolume(0.2)
            compare(fader.value, 0.2)
            AppManager.audio.setMasterAudioVolume(0.8)
        }

        // The strip's settings: the trim slider and the low-cut switch set
        // the engine's strip, and a change made elsewhere shows in them.
        function test_trimAndLowCutReachTheBackend() {
            var strip = findChild(panel, "channelStrip2")
            strip.settings.open()
            tryCompare(strip.settings, "opened", true)
            var trim = findChild(strip.settings.contentItem, "trimSlider")
            var lowCut = findChild(strip.settings.contentItem, "lowCutSwitch")
            var shown = findChild(strip.settings.contentItem, "trimValue")
            verify(trim && lowCut && shown)
            compare(trim.value, 0)
            compare(AppManager.audio.getChannelGainTrim(2), 0)
            mouseClick(trim, trim.width - 2, trim.height / 2)
            verify(AppManager.audio.getChannelGainTrim(2) > 19)
            compare(AppManager.audio.getChannelGainTrim(2), trim.value)
            compare(shown.text, "+" + trim.value.toFixed(1))
            mouseClick(trim, 2, trim.height / 2)
            verify(AppManager.audio.getChannelGainTrim(2) < -19)

            verify(!AppManager.audio.isChannelLowCut(2))
            mouseClick(lowCut)
            verify(AppManager.audio.isChannelLowCut(2))
            compare(strip.lowCut, true)
            mouseClick(lowCut)
            verify(!AppManager.audio.isChannelLowCut(2))

            AppManager.audio.setChannelGainTrim(2, 6)
            compare(trim.value, 6)
            compare(shown.text, "+6.0")
            AppManager.audio.setChannelLowCut(2, true)
            compare(lowCut.checked, true)
            AppManager.audio.setChannelGainTrim(2, 0)
            AppManager.audio.setChannelLowCut(2, false)
            compare(lowCut.checked, false)
            strip.settings.close()
            tryCompare(strip.settings, "visible", false)
        }

        // No audio output opens in this test program: the pill asks for
        // monitoring, stays MUTED and the notice next to it says why.
        function test_monitorPillThatCannotOpenStaysMuted() {
            var pill = findChild(panel, "monitorPill")
            var notice = findChild(panel, "monitoringNotice")
            verify(!AppManager.audio.liveMonitoringEnabled)
            compare(pill.children[0].text, "MUTED")
            verify(!notice.visible)
            ignoreWarning(/Monitoring could not start: the output .* did not open/)
            mouseClick(pill)
            verify(!AppManager.audio.liveMonitoringEnabled)
            compare(pill.children[0].text, "MUTED")
            verify(notice.visible)
            verify(notice.text.indexOf("did not open") >= 0)
        }

        function test_wheelScrollsTheStrips() {
            panel.width = 400
            wait(0)
            var view = findChild(panel, "stripView")
            view.contentX = 0
            mouseWheel(view, 50, 50, 0, -120)
            compare(view.contentX, 120)
            mouseWheel(view, 50, 50, 0, -2000)
            compare(view.contentX, view.contentWidth - view.width)
            mouseWheel(view, 50, 50, 0, 5000)
            compare(view.contentX, 0)
            panel.width = 700
        }
    }
}
