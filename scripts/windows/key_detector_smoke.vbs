' Drives the registered key detector from VBScript through its ProgIDs: reads and
' writes its limits, sees values outside their ranges refused with a description, sets
' the sample format and ends a stream. Prints one line per failed check and a closing
' line "N passed, N failed"; the exit code is the number of failures.
'
'   cscript //nologo key_detector_smoke.vbs
Option Explicit

Const E_INVALIDARG = &H80070057

Dim passed, failed
passed = 0
failed = 0

Sub Check(what, actual, expected)
    If Err.Number <> 0 Then
        failed = failed + 1
        WScript.Echo "FAILED: " & what & ": error " & Hex(Err.Number) & " " & Err.Description
        Err.Clear
    ElseIf actual = expected Then
        passed = passed + 1
    Else
        failed = failed + 1
        WScript.Echo "FAILED: " & what & ": got " & actual & ", expected " & expected
    End If
End Sub

' The statement before it must have raised E_INVALIDARG with this description.
Sub CheckRefused(what, description)
    Dim number, text
    number = Err.Number
    text = Err.Description
    Err.Clear
    Check what & " is refused", Hex(number), Hex(E_INVALIDARG)
    Check what & ": description", text, description
End Sub

On Error Resume Next

Dim detector
Set detector = CreateObject("TolvanDTMFRecognizer2.KeyDetector")
If Err.Number <> 0 Then
    WScript.Echo "FAILED: CreateObject: error " & Hex(Err.Number) & " " & Err.Description
    WScript.Echo "0 passed, 1 failed"
    WScript.Quit 1
End If
Check "the version-dependent ProgID creates the class too", _
      TypeName(CreateObject("TolvanDTMFRecognizer2.KeyDetector.1")), TypeName(detector)

Check "default MaxGain", detector.MaxGain, 30
Check "default MergeGap", detector.MergeGap, 30
Check "default MinDuration", detector.MinDuration, 30
Check "default MaxTwist", detector.MaxTwist, 10
Check "default MaxOffset", detector.MaxOffset, 2.5
Check "default MinToneShare", detector.MinToneShare, 0.7
Check "MaxDelay at 8000 Hz mono, in ms", Round(detector.MaxDelay * 1000), 98

detector.MaxTwist = 40
Check "MaxTwist = 40", detector.MaxTwist, 40
detector.MaxTwist = 41
CheckRefused "MaxTwist = 41", "MaxTwist: 41 is not a number from 0 to 40 dB"
Check "MaxTwist after the refusal", detector.MaxTwist, 40
detector.MinToneShare = -0.5
CheckRefused "MinToneShare = -0.5", "MinToneShare: -0.5 is not a number from 0 to 1"

detector.SetFormat 44100, 2
Check "MaxDelay at 44100 Hz stereo, in ms", Round(detector.MaxDelay * 1000), 198
detector.SetFormat 500, 1
CheckRefused "SetFormat 500, 1", "SetFormat: the rate 500 is not an integer from 1000 to 768000 Hz"
detector.SetFormat 8000, 3
CheckRefused "SetFormat 8000, 3", "SetFormat: the channel count 3 is neither 1 (mono) nor 2 (stereo)"

detector.Finish
Check "Finish with no stream", Err.Number, 0

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
