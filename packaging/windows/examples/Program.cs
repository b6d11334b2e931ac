// A C# client of the DTMF recogniser: pushes one block of generated key tones per
// key and prints the keys the component reports through its Recognize event.
//
// Reference the type library: in Visual Studio, Add Reference > COM >
// "TolvanDTMFRecognizer 2.0 Type Library" (the DLL must be registered), or from a
// Developer Command Prompt:
//   tlbimp ..\x64\TolvanDTMFRecognizer2.tlb /out:Interop.TolvanDTMFRECOGNIZER2Lib.dll
// The process's bitness decides which registration it uses: build for x86 with the
// 32-bit DLL registered, for x64 (or AnyCPU on 64-bit Windows) with the 64-bit one.
using System;
using TolvanDTMFRECOGNIZER2Lib;

internal static class Program
{
    private const int Rate = 8000;
    private const int BlockSamples = Rate / 2;        // one key per block of half a second
    private const int ToneSamples = Rate * 15 / 100;  // 150 ms of tone, then silence
    private const string Keypad = "123A456B789C*0#D";
    private const string Symbols = "0123456789*#ABCD";
    private static readonly double[] RowHz = { 697, 770, 852, 941 };
    private static readonly double[] ColumnHz = { 1209, 1336, 1477, 1633 };

    [STAThread]  // the component lives in a single-threaded apartment
    private static int Main()
    {
        const string sent = "0123456789*#ABCD";
        var keys = "";
        var recognizer = new DTMFRecognizer2();
        // Events arrive on this thread, inside SendArray and StopRecognize.
        recognizer.Recognize += code => keys += code >= 0 && code < 16 ? Symbols[code] : '?';
        recognizer.SetFormatArray(FrequencyConstants.FQ_8_KHZ, ChannelsConstants.MONO);
        recognizer.StartRecognize();
        foreach (char key in sent)
        {
            short[] block = KeyBlock(key);
            // tlbimp imports the SAFEARRAY as ref short[]; with /sysarray it is ref System.Array,
            // and block must then be declared as System.Array.
            recognizer.SendArray(ref block);
        }
        recognizer.StopRecognize();           // reports a key that is still held
        Console.WriteLine("Keys: " + keys);
        return keys == sent ? 0 : 1;
    }

    // One key's two tones at the start of the block, silence after them.
    private static short[] KeyBlock(char key)
    {
        int index = Keypad.IndexOf(key);
        double low = RowHz[index / 4], high = ColumnHz[index % 4];
        var samples = new short[BlockSamples];
        for (int i = 0; i < ToneSamples; ++i)
        {
            double t = (double)i / Rate;
            samples[i] = (short)Math.Round(8000 * (Math.Sin(2 * Math.PI * low * t) + Math.Sin(2 * Math.PI * high * t)));
        }
        return samples;
    }
}
