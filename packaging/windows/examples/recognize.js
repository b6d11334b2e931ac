// Creates the DTMF recogniser through its ProgID, sets it up for 8 kHz mono audio
// and starts and stops recognition. Run it after register.cmd:
//
//   cscript //nologo recognize.js
//
// A 32-bit cscript (%SystemRoot%\SysWOW64\cscript.exe on 64-bit Windows) uses the
// 32-bit registration, the 64-bit one the 64-bit registration.
//
// JScript arrays hold variants, and SendArray takes an array of 16-bit integers,
// so audio has to come from a client in another language (see client.cpp).
var FQ_8_KHZ = 8000;
var MONO = 1;

var recognizer;
try {
    recognizer = new ActiveXObject("TolvanDTMFRecognizer2.DTMFRecognizer2");
} catch (e) {
    WScript.Echo("Could not create the recogniser (" + e.message + "): is it registered?");
    WScript.Quit(1);
}

recognizer.SetFormatArray(FQ_8_KHZ, MONO);
recognizer.RecognitionThreshold = 30; // dB; values outside 1..90 are clamped
recognizer.Quality = 9;               // clamped to 1..4
WScript.Echo("Format: " + recognizer.ArrayFrequency + " Hz, " + recognizer.ArrayChannels + " channel(s)");
WScript.Echo("Threshold: " + recognizer.RecognitionThreshold + " dB, quality: " + recognizer.Quality);

recognizer.StartRecognize();
recognizer.StopRecognize();
WScript.Echo("Recognition started and stopped.");
