' Creates the key detector through its ProgID, sets it up for 8 kHz stereo audio,
' changes one of its limits and shows what it refuses, and how long it may take to
' report a press. Run it after register.cmd:
'
'   cscript //nologo detect_keys.vbs
'
' A 32-bit cscript (%SystemRoot%\SysWOW64\cscript.exe on 64-bit Windows) uses the
' 32-bit registration, the 64-bit one the 64-bit registration.
'
' VBScript arrays hold variants, and SendArray takes an array of 16-bit integers,
' so audio has to come from a client in another language (see detect_keys.cpp).
Option Explicit

On Error Resume Next
Dim detector
Set detector = CreateObject("TolvanDTMFRecognizer2.KeyDetector")
If Err.Number <> 0 Then
    WScript.Echo "Could not create the key detector (error " & Hex(Err.Number) & "): is it registered?"
    WScript.Quit 1
End If
On Error GoTo 0

detector.SetFormat 8000, 2
detector.MaxTwist = 8          ' dB between the key's two tones, 0 to 40
detector.MinDuration = 40      ' ms, 0 to 1000
WScript.Echo "Max twist: " & detector.MaxTwist & " dB, min duration: " & detector.MinDuration & " ms"
WScript.Echo "Reports come at most " & Round(detector.MaxDelay * 1000) & " ms after a press ends."

' Values outside a limit's range are refused, with a description of the range.
On Error Resume Next
detector.MaxTwist = 50
WScript.Echo "Refused: " & Err.Description
Err.Clear
On Error GoTo 0
WScript.Echo "Max twist is still " & detector.MaxTwist & " dB."

detector.Finish
