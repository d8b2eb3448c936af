// The binding's overhead: every variant of two workloads timed in rounds
// interleaved in random order (a busy spell on a shared machine then spreads
// over all of them), medians printed as a Markdown table.
//
//   raw       the export through a function pointer from NativeLibrary, with
//             a null callback or an [UnmanagedCallersOnly] one that returns 0:
//             the least any .NET host pays
//   binding   Quorvel's public API as a user calls it
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;
using Quorvel;

static unsafe class Program
{
    // W1 and W7 of bench/README.md.
    const int SourceWidth = 6000, SourceHeight = 4000, TargetWidth = 1500, TargetHeight = 1000;
    const int MergeWidth = 3000, MergeHeight = 2000, MergeImages = 9;

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvStdcall) })]
    static byte GoOn(int step, int total) => 0;

    sealed class Variant
    {
        public required string Workload, Name;
        public required Action Call;
        public Action? Before;
        public readonly List<double> Milliseconds = new();
    }

    static int Main(string[] args)
    {
        int rounds = args.Length > 0 ? int.Parse(args[0]) : 15;
        string scratch = Path.Combine(Path.GetTempPath(), "quorvel-bench-" + Environment.ProcessId);
        Directory.CreateDirectory(scratch);
        try
        {
            var variants = Resizes().Concat(Merges(scratch)).ToList();
            foreach (var v in variants) { v.Before?.Invoke(); v.Call(); }  // warm-up: JIT, page faults
            var random = new Random(1);
            for (int round = 0; round < rounds; ++round)
            {
                foreach (var v in variants.OrderBy(_ => random.Next()))
                {
                    v.Before?.Invoke();
                    long start = Stopwatch.GetTimestamp();
                    v.Call();
                    v.Milliseconds.Add(Stopwatch.GetElapsedTime(start).TotalMilliseconds);
                }
            }
            Console.WriteLine($"{rounds} rounds, medians (min) in ms; .NET {Environment.Version}");
            Console.WriteLine();
            Console.WriteLine("| workload | variant | ms | min ms | / raw, same callback |");
            Console.WriteLine("|---|---|---|---|---|");
            foreach (var group in variants.GroupBy(v => v.Workload))
            {
                double rawNone = Median(group.First(v => v.Name == "raw, null callback").Milliseconds);
                double rawCallback = Median(group.First(v => v.Name == "raw, callback").Milliseconds);
                foreach (var v in group)
                {
                    double median = Median(v.Milliseconds);
                    // The binding's forms without progress are held against the
                    // raw call without a callback; every other one against the
                    // raw call with one.
                    double raw = v.Name.Contains("no progress") || v.Name.StartsWith("raw, null") ? rawNone : rawCallback;
                    Console.WriteLine($"| {v.Workload} | {v.Name} | {median:F2} | {v.Milliseconds.Min():F2} | {median / raw:F3} |");
                }
            }
            return 0;
        }
        finally
        {
            Directory.Delete(scratch, true);
        }
    }

    static double Median(List<double> values)
    {
        var sorted = values.OrderBy(v => v).ToArray();
        int n = sorted.Length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    static IntPtr Export(string library, string name)
    {
        string file = OperatingSystem.IsWindows() ? library + ".dll" : "lib" + library + ".so";
        return NativeLibrary.GetExport(NativeLibrary.Load(file), name);
    }

    // A picture, not noise alone: smooth gradients with a little noise.
    static byte[] Picture(int width, int height, int seed, double gain)
    {
        var random = new Random(seed);
        var pixels = new byte[(long)width * height * 3];
        long i = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    double value = gain * (40 + 160.0 * x / width + 40.0 * y / height + 10 * c) + random.Next(-3, 4);
                    pixels[i++] = (byte)Math.Clamp(value, 0, 255);
                }
        return pixels;
    }

    static List<Variant> Resizes()
    {
        var list = new List<Variant>();
        const string w = "8-bit 6000×4000 → 1500×1000";
        byte[] source = Picture(SourceWidth, SourceHeight, 1, 1.0);
        var target = new byte[TargetWidth * TargetHeight * 3];
        var run = (delegate* unmanaged[Stdcall]<float, byte*, byte*, int, int, int, int, delegate* unmanaged[Stdcall]<int, int, byte>, void>)
            Export("Quorvel.Rescale", "RunRescale_Byte");
        void Raw(delegate* unmanaged[Stdcall]<int, int, byte> callback)
        {
            fixed (byte* s = source) fixed (byte* t = target)
                run(-0.5f, s, t, SourceWidth, SourceHeight, TargetWidth, TargetHeight, callback);
        }
        var none = new IgnoreProgress();
        CancellationToken cancellable = new CancellationTokenSource().Token;  // never cancelled
        list.Add(new Variant { Workload = w, Name = "raw, null callback", Call = () => Raw(null) });
        list.Add(new Variant { Workload = w, Name = "raw, callback", Call = () => Raw(&GoOn) });
        list.Add(new Variant { Workload = w, Name = "binding, no progress", Call = () =>
            Rescale.Resize(source, SourceWidth, SourceHeight, target, TargetWidth, TargetHeight) });
        list.Add(new Variant { Workload = w, Name = "binding, (step, total) delegate", Call = () =>
            Rescale.Resize(source, SourceWidth, SourceHeight, target, TargetWidth, TargetHeight, -0.5f, (s, t) => false) });
        list.Add(new Variant { Workload = w, Name = "binding, IProgress<double>", Call = () =>
            Rescale.Resize(source, SourceWidth, SourceHeight, target, TargetWidth, TargetHeight, -0.5f, none, default) });
        list.Add(new Variant { Workload = w, Name = "binding, cancellable token only", Call = () =>
            Rescale.Resize(source, SourceWidth, SourceHeight, target, TargetWidth, TargetHeight, -0.5f, null, cancellable) });
        return list;
    }

    static List<Variant> Merges(string scratch)
    {
        var list = new List<Variant>();
        const string w = "merge 9 × 3000×2000";
        var images = new byte[MergeImages][];
        var inverse = new float[MergeImages];
        for (int m = 0; m < MergeImages; ++m)
        {
            double stops = (m % 2 == 1 ? 1 : -1) * ((m + 1) / 2) * 0.75;  // metered first, then darker and brighter
            images[m] = Picture(MergeWidth, MergeHeight, 10 + m, Math.Pow(2, stops));
            inverse[m] = (float)Math.Pow(2, -stops);
        }
        var weights = new float[256];
        var curve = new float[256];
        for (int code = 0; code < 256; ++code)
        {
            weights[code] = code < 5 || code > 250 ? 0 : 1 - Math.Abs(code - 127.5f) / 128;
            curve[code] = MathF.Pow(code / 255f, 2.2f);
        }
        var curves = new[] { curve, curve, curve };
        var imageMemory = images.Select(i => new ReadOnlyMemory<byte>(i)).ToArray();
        var curveMemory = curves.Select(c => new ReadOnlyMemory<float>(c)).ToArray();
        string path = Path.Combine(scratch, "merged.rad");
        byte[] narrow = System.Text.Encoding.UTF8.GetBytes(path + "\0");
        var run = (delegate* unmanaged[Stdcall]<float*, float**, int, int, int, float*, byte*, int, byte**, delegate* unmanaged[Stdcall]<int, int, byte>, void>)
            Export("Quorvel.ApplyResponse", "Run");
        var handles = images.Select(i => GCHandle.Alloc(i, GCHandleType.Pinned)).ToArray();  // kept for the process
        var imagePointers = handles.Select(h => h.AddrOfPinnedObject()).ToArray();
        void Raw(delegate* unmanaged[Stdcall]<int, int, byte> callback)
        {
            fixed (float* wt = weights) fixed (float* c = curve) fixed (float* inv = inverse)
            fixed (IntPtr* im = imagePointers) fixed (byte* p = narrow)
            {
                float** table = stackalloc float*[3] { c, c, c };
                run(wt, table, 256, MergeWidth, MergeHeight, inv, p, MergeImages, (byte**)im, callback);
            }
        }
        // Each call creates its file, as a host's single call would.
        void Remove() => File.Delete(path);
        var none = new IgnoreProgress();
        CancellationToken cancellable = new CancellationTokenSource().Token;  // never cancelled
        list.Add(new Variant { Workload = w, Name = "raw, null callback", Before = Remove, Call = () => Raw(null) });
        list.Add(new Variant { Workload = w, Name = "raw, callback", Before = Remove, Call = () => Raw(&GoOn) });
        list.Add(new Variant { Workload = w, Name = "binding, no progress", Before = Remove, Call = () =>
            ApplyResponse.MergeToFile(images, weights, curves, inverse, MergeWidth, MergeHeight, path) });
        list.Add(new Variant { Workload = w, Name = "binding, (step, total) delegate", Before = Remove, Call = () =>
            ApplyResponse.MergeToFile(imageMemory, weights, curveMemory, inverse, MergeWidth, MergeHeight, path, (s, t) => false) });
        list.Add(new Variant { Workload = w, Name = "binding, IProgress<double>", Before = Remove, Call = () =>
            ApplyResponse.MergeToFile(images, weights, curves, inverse, MergeWidth, MergeHeight, path, none, default) });
        list.Add(new Variant { Workload = w, Name = "binding, cancellable token only", Before = Remove, Call = () =>
            ApplyResponse.MergeToFile(images, weights, curves, inverse, MergeWidth, MergeHeight, path, null, cancellable) });
        return list;
    }

    sealed class IgnoreProgress : IProgress<double>
    {
        public void Report(double value) { }
    }
}
