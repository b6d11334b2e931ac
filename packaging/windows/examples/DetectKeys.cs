// A C# client of the key detector: reads a WAV file of 16-bit samples, pushes it in
// blocks of 20 ms as a live source would, and prints every press the KeyPressed event
// reports: key, start and end in seconds, channel (from 1) and confidence.
//
//   DetectKeys call.wav
//
// Reference the type library: in Visual Studio, Add Reference > COM >
// "TolvanDTMFRecognizer 2.0 Type Library" (the DLL must be registered), or from a
// Developer Command Prompt:
//   tlbimp ..\x64\TolvanDTMFRecognizer2.tlb /out:Interop.TolvanDTMFRECOGNIZER2Lib.dll
// The process's bitness decides which registration it uses: build for x86 with the
// 32-bit DLL registered, for x64 (or AnyCPU on 64-bit Windows) with the 64-bit one.
using System;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using TolvanDTMFRECOGNIZER2Lib;

internal static class DetectKeys
{
    [STAThread]  // the component lives in a single-threaded apartment
    private static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: DetectKeys FILE.wav");
            return 2;
        }
        int rate, channels;
        short[] samples;
        if (!ReadWav(args[0], out rate, out channels, out samples))
        {
            Console.Error.WriteLine("DetectKeys: " + args[0] + " is not a WAV file of 16-bit PCM");
            return 1;
        }
        var detector = new KeyDetector();
        // Presses arrive on this thread, inside SendArray and Finish.
        detector.KeyPressed += (key, start, end, channel, confidence) =>
            Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "{0} {1:F4} {2:F4} {3} {4:F2}",
                                            key, start, end, channel, confidence));
        try
        {
            detector.SetFormat(rate, channels);
            int blockElements = Math.Max(1, rate / 50) * channels;  // 20 ms of every channel
            for (int start = 0; start < samples.Length; start += blockElements)
            {
                var block = new short[Math.Min(blockElements, samples.Length - start)];
                Array.Copy(samples, start, block, 0, block.Length);
                // tlbimp imports the SAFEARRAY as ref short[]; with /sysarray it is ref System.Array.
                detector.SendArray(ref block);
            }
            detector.Finish();  // reports a key still held at the end
        }
        catch (COMException e)
        {
            // A refused call carries the component's description of why.
            Console.Error.WriteLine("DetectKeys: " + e.Message);
            return 1;
        }
        return 0;
    }

    private static string Id(BinaryReader reader)
    {
        return Encoding.ASCII.GetString(reader.ReadBytes(4));
    }

    // The format and samples of a WAV file of 16-bit PCM.
    private static bool ReadWav(string path, out int rate, out int channels, out short[] samples)
    {
        rate = channels = 0;
        samples = null;
        using (var reader = new BinaryReader(File.OpenRead(path)))
        {
            if (Id(reader) != "RIFF") return false;
            reader.ReadInt32();
            if (Id(reader) != "WAVE") return false;
            bool pcm16 = false;
            while (reader.BaseStream.Position + 8 <= reader.BaseStream.Length)
            {
                string id = Id(reader);
                int size = reader.ReadInt32();
                long next = reader.BaseStream.Position + size + (size & 1);
                if (id == "fmt ")
                {
                    int encoding = reader.ReadInt16();
                    channels = reader.ReadInt16();
                    rate = reader.ReadInt32();
                    reader.ReadInt32();
                    reader.ReadInt16();
                    pcm16 = (encoding == 1 || encoding == -2) && reader.ReadInt16() == 16;
                }
                else if (id == "data" && pcm16)
                {
                    byte[] bytes = reader.ReadBytes(size);
                    samples = new short[bytes.Length / 2];
                    Buffer.BlockCopy(bytes, 0, samples, 0, samples.Length * 2);
                    return true;
                }
                reader.BaseStream.Position = next;
            }
        }
        return false;
    }
}
