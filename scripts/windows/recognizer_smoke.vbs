' Drives the registered DTMF recogniser from VBScript through its ProgID: reads and
' writes its properties (out-of-range values are clamped), sets the sample format
' and starts and stops recognition. Prints one line per failed check and a closing
' line "N passed, N failed"; the exit code is the number of failures.
'
'   cscript //nologo recognizer_smoke.vbs
'
' VBScript arrays hold variants, and SendArray takes an array of 16-bit integers,
' so pushing audio needs an early- or late-bound client in another language.
Option Explicit

Const FQ_8_KHZ = 8000
Const FQ_44_KHZ = 44100
Const MONO = 1
Const STEREO = 2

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

On Error Resume Next

Dim recognizer
Set recognizer = CreateObject("TolvanDTMFRecognizer2.DTMFRecognizer2")
If Err.Number <> 0 Then
    WScript.Echo "FAILED: CreateObject: error " & Hex(Err.Number) & " " & Err.Description
    WScript.Echo "0 passed, 1 failed"
    WScript.Quit 1
End If
Check "the version-dependent ProgID creates the class too", _
      TypeName(CreateObject("TolvanDTMFRecognizer2.DTMFRecognizer2.2")), TypeName(recognizer)

Check "default ArrayChannels", recognizer.ArrayChannels, STEREO
Check "default ArrayFrequency", recognizer.ArrayFrequency, FQ_44_KHZ
Check "default RecognitionThreshold", recognizer.RecognitionThreshold, 24
Check "default Quality", recognizer.Quality, 1

' Property writes: value written, value read back.
Dim cases, i
cases = Array( _
    Array("RecognitionThreshold", 120, 90), _
    Array("RecognitionThreshold", 0, 1), _
    Array("RecognitionThreshold", -5, 1), _
    Array("RecognitionThreshold", 40, 40), _
    Array("Quality", 0, 1), _
    Array("Quality", 3, 3), _
    Array("Quality", 4, 4), _
    Array("Quality", 9, 4))
For i = 0 To UBound(cases)
    If cases(i)(0) = "RecognitionThreshold" Then
        recognizer.RecognitionThreshold = cases(i)(1)
        Check "RecognitionThreshold = " & cases(i)(1), recognizer.RecognitionThreshold, cases(i)(2)
    Else
        recognizer.Quality = cases(i)(1)
        Check "Quality = " & cases(i)(1), recognizer.Quality, cases(i)(2)
    End If
Next

recognizer.SetFormatArray FQ_8_KHZ, MONO
Check "ArrayFrequency after SetFormatArray(FQ_8_KHZ, MONO)", recognizer.ArrayFrequency, FQ_8_KHZ
Check "ArrayChannels after SetFormatArray(FQ_8_KHZ, MONO)", recognizer.ArrayChannels, MONO
recognizer.SetFormatArray 12345, 3
Check "ArrayFrequency is stored unvalidated", recognizer.ArrayFrequency, 12345
Check "ArrayChannels is stored unvalidated", recognizer.ArrayChannels, 3
recognizer.SetFormatArray FQ_44_KHZ, STEREO

recognizer.StartRecognize
Check "StartRecognize", Err.Number, 0
recognizer.StartRecognize
Check "a second StartRecognize is ignored", Err.Number, 0
recognizer.StopRecognize
Check "StopRecognize", Err.Number, 0
recognizer.StopRecognize
Check "a second StopRecognize is ignored", Err.Number, 0

Set recognizer = Nothing
Check "releasing the object", Err.Number, 0

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
