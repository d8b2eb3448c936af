// Tests of the .NET binding, run with mono against the Linux build:
//   QuorvelTests.exe <scratch folder> [<C host results folder>]
// With the C host program's results it repeats every plain call the host
// made and compares the results bit for bit. Exits with 1 on any failure.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using Quorvel;

static class QuorvelTests
{
    static int failures;
    static string scratch;

    static void Check(bool condition, string what)
    {
        if (condition) return;
        Console.Error.WriteLine("FAILED: " + what);
        ++failures;
    }

    static void Throws<T>(Action action, string what) where T : Exception
    {
        try
        {
            action();
        }
        catch (T)
        {
            return;
        }
        catch (Exception other)
        {
            Check(false, what + ": threw " + other.GetType().Name);
            return;
        }
        Check(false, what + ": did not throw " + typeof(T).Name);
    }

    static float[] ReadFloats(string path)
    {
        byte[] bytes = File.ReadAllBytes(path);
        var values = new float[bytes.Length / 4];
        Buffer.BlockCopy(bytes, 0, values, 0, values.Length * 4);
        return values;
    }

    // NaN equals any NaN; everything else bit for bit, -0.0 included.
    static bool SameFloats(float[] expected, float[] actual)
    {
        if (expected.Length != actual.Length) return false;
        for (int i = 0; i < expected.Length; ++i)
        {
            if (float.IsNaN(expected[i]) && float.IsNaN(actual[i])) continue;
            if (BitConverter.ToInt32(BitConverter.GetBytes(expected[i]), 0) !=
                BitConverter.ToInt32(BitConverter.GetBytes(actual[i]), 0)) return false;
        }
        return true;
    }

    static float FromBits(string hex)
    {
        uint bits = Convert.ToUInt32(hex, 16);
        return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
    }

    struct Example
    {
        public byte[][] Images;
        public float[] Weights;
        public float[][] Curves;
        public float[] Inverse;
    }

    static Example WorkedExample()
    {
        var e = new Example();
        e.Weights = new float[256];
        e.Weights[30] = 0.5f; e.Weights[50] = 0.75f; e.Weights[60] = 0.5f;
        e.Weights[100] = 1.0f; e.Weights[200] = 0.25f;
        var curve = new float[256];
        for (int code = 0; code < 256; ++code) curve[code] = code / 100.0f;
        e.Curves = new[] { curve, curve, curve };
        e.Images = new[] { new byte[] { 200, 100, 50, 255, 255, 255 },
                           new byte[] { 60, 30, 10, 255, 255, 255 } };
        e.Inverse = new[] { 0.5f, 2.0f };
        return e;
    }

    static void WorkedExampleGivesKnownBits()
    {
        var e = WorkedExample();
        string path = Path.Combine(scratch, "example.rad");
        Check(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path),
              "the worked example completes");
        uint[] expected = { 0x3F911111, 0x3F088889, 0x3E800000, 0x3E19999A, 0x3E19999A, 0x3E19999A };
        float[] got = File.Exists(path) ? ReadFloats(path) : new float[0];
        Check(got.Length == 6 && got.Select((v, i) =>
                  BitConverter.ToUInt32(BitConverter.GetBytes(v), 0) == expected[i]).All(x => x),
              "the worked example's bits");
    }

    static void RepeatHostCalls(string results)
    {
        int repeated = 0;
        foreach (string line in File.ReadAllLines(Path.Combine(results, "cases.txt")))
        {
            string[] f = line.Split(' ');
            if (f.Length < 2) continue;
            string expected = Path.Combine(results, f[1]);
            if (f[0] == "merge")
            {
                string series = Path.Combine(results, "inputs", f[2]);
                int width = int.Parse(f[3]), height = int.Parse(f[4]), count = int.Parse(f[5]);
                var images = new byte[count][];
                for (int m = 0; m < count; ++m) images[m] = File.ReadAllBytes(series + ".image" + m + ".u8");
                var curves = new float[3][];
                for (int c = 0; c < 3; ++c) curves[c] = ReadFloats(series + ".response" + c + ".f32");
                string path = Path.Combine(scratch, f[1]);
                ApplyResponse.Merge(images, ReadFloats(series + ".weights.f32"), curves,
                                    ReadFloats(series + ".inverse.f32"), width, height, path);
                Check(File.Exists(path) && SameFloats(ReadFloats(expected), ReadFloats(path)),
                      "merge " + f[1] + " matches the C host");
            }
            else
            {
                string source = Path.Combine(results, f[2]);
                int sw = int.Parse(f[3]), sh = int.Parse(f[4]), tw = int.Parse(f[5]), th = int.Parse(f[6]);
                float a = FromBits(f[7]);
                if (f[0] == "byte")
                {
                    byte[] got = Rescale.Resize(File.ReadAllBytes(source), sw, sh, tw, th, a);
                    Check(got.SequenceEqual(File.ReadAllBytes(expected)), "resize " + f[1] + " matches the C host");
                }
                else
                {
                    float[] got = Rescale.ResizeRadiance(source, sw, sh, tw, th, a);
                    Check(SameFloats(ReadFloats(expected), got), "resize " + f[1] + " matches the C host");
                }
            }
            ++repeated;
        }
        Check(repeated > 0, "the C host's calls were found");
    }

    static void ProgressAndCancellation()
    {
        var reports = new List<int[]>();
        Rescale.Resize(new byte[300], 10, 10, 20, 20, -0.5f, (step, total) =>
        {
            reports.Add(new[] { step, total });
            return false;
        });
        Check(reports.Count == 30 && reports.Select((r, i) => r[0] == i && r[1] == 100).All(x => x),
              "a resize reports its steps and total unchanged");

        int calls = 0;
        var target = Enumerable.Repeat((byte)0xA5, 20 * 20 * 3).ToArray();
        bool completed = Rescale.Resize(new ReadOnlySpan<byte>(new byte[300]), 10, 10,
                                        new Span<byte>(target), 20, 20, -0.5f, (s, t) => ++calls == 3);
        Check(!completed && calls == 3, "returning true stops a resize at once");
        Check(target.All(v => v == 0xA5), "a resize cancelled in the row pass leaves the target alone");

        var e = WorkedExample();
        string path = Path.Combine(scratch, "cancelled.rad");
        var merged = new List<int>();
        completed = ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path,
                                        (step, total) => { merged.Add(total); return true; });
        Check(!completed && !File.Exists(path), "a cancelled merge leaves no file");
        Check(merged.Count == 1 && merged[0] == 2, "a merge reports the image count as its total");

        path = Path.Combine(scratch, "thrown.rad");
        Throws<InvalidOperationException>(() => ApplyResponse.Merge(
            e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path,
            (step, total) => { throw new InvalidOperationException("from the callback"); }),
            "an exception in the callback is thrown again");
        Check(!File.Exists(path), "an exception in the callback cancels the merge");
    }

    // A long call whose callback forces a full collection at every report:
    // the delegate and the pinned buffers must survive it, and the result
    // must be that of a call without collections.
    static void CollectionDuringALongCall()
    {
        const int sw = 640, sh = 480, tw = 1280, th = 960;
        var random = new Random(11);
        var source = new byte[sw * sh * 3];
        random.NextBytes(source);
        byte[] plain = Rescale.Resize(source, sw, sh, tw, th);
        int collections = 0;
        byte[] collected = Rescale.Resize(source, sw, sh, tw, th, -0.5f, (step, total) =>
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            ++collections;
            return false;
        });
        Check(collections > 100, "the long call reported while collecting");
        Check(collected != null && collected.SequenceEqual(plain), "collections during a call change nothing");

        // The raw declarations with a delegate that nothing else refers to.
        var target = new byte[tw * th * 3];
        unsafe
        {
            fixed (byte* s = source)
            fixed (byte* t = target)
            {
                var callback = new ProgressCallback((step, total) => { GC.Collect(); return false; });
                NativeMethods.RunRescale_Byte(-0.5f, (IntPtr)s, (IntPtr)t, sw, sh, tw, th, callback);
                GC.KeepAlive(callback);
            }
        }
        Check(target.SequenceEqual(plain), "the raw declarations give the same bytes");
    }

    static void RejectsBadArguments()
    {
        var e = WorkedExample();
        string path = Path.Combine(scratch, "never.rad");
        Throws<ArgumentException>(() => ApplyResponse.Merge(e.Images, new float[255], e.Curves, e.Inverse, 2, 1, path),
                                  "short weights");
        Throws<ArgumentException>(() => ApplyResponse.Merge(e.Images, new float[300], e.Curves, e.Inverse, 2, 1, path),
                                  "response tables shorter than the weights");
        Throws<ArgumentException>(() => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, new float[1], 2, 1, path),
                                  "one inverse exposure for two images");
        Throws<ArgumentException>(() => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 3, 1, path),
                                  "images smaller than width x height");
        Check(!File.Exists(path), "a rejected merge writes nothing");
        Throws<ArgumentException>(() => Rescale.Resize(new ReadOnlySpan<byte>(new byte[11]), 2, 2,
                                                       new Span<byte>(new byte[12]), 2, 2),
                                  "a source shorter than its size");
        Throws<ArgumentException>(() => Rescale.Resize(new ReadOnlySpan<byte>(new byte[12]), 2, 2,
                                                       new Span<byte>(new byte[11]), 2, 2),
                                  "a target shorter than its size");
        Throws<ArgumentException>(() => Rescale.Resize(new byte[12], 2, 2, 65536, 32768), "a target of 2^31 elements");
        Throws<ArgumentException>(() => Rescale.Resize(new byte[12], 2, 2, -1, 2), "a negative size");
    }

    static int Main(string[] args)
    {
        if (args.Length < 1) { Console.Error.WriteLine("usage: QuorvelTests <scratch> [<host results>]"); return 2; }
        scratch = args[0];
        Directory.CreateDirectory(scratch);
        WorkedExampleGivesKnownBits();
        if (args.Length > 1) RepeatHostCalls(args[1]);
        ProgressAndCancellation();
        CollectionDuringALongCall();
        RejectsBadArguments();
        Console.WriteLine(failures == 0 ? "all .NET binding checks passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
