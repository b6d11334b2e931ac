// Creates the key detector through its ProgID, sets it up for 8 kHz stereo audio,
// changes one of its limits and shows what it refuses, and how long it may take to
// report a press. Run it after register.cmd:
//
//   cscript //nologo detect_keys.js
//
// JScript arrays are not arrays of 16-bit integers, which SendArray takes, so audio
// has to come from a client in another language (see detect_keys.cpp).
var detector;
try {
    detector = new ActiveXObject("TolvanDTMFRecognizer2.KeyDetector");
} catch (e) {
    WScript.Echo("Could not create the key detector (" + e.message + "): is it registered?");
    WScript.Quit(1);
}

detector.SetFormat(8000, 2);
detector.MaxTwist = 8;          // dB between the key's two tones, 0 to 40
detector.MinDuration = 40;      // ms, 0 to 1000
WScript.Echo("Max twist: " + detector.MaxTwist + " dB, min duration: " + detector.MinDuration + " ms");
WScript.Echo("Reports come at most " + Math.round(detector.MaxDelay * 1000) + " ms after a press ends.");

// Values outside a limit's range are refused, with a description of the range.
try {
    detector.MaxTwist = 50;
} catch (e) {
    WScript.Echo("Refused: " + e.description);
}
WScript.Echo("Max twist is still " + detector.MaxTwist + " dB.");

detector.Finish();
