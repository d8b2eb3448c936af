// Inputs shared by the tests: the merge's worked example, a scratch folder,
// and a progress sink that records on the thread that reports.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;

namespace Quorvel.Tests
{
    internal sealed class Example
    {
        public byte[][] Images = null!;
        public float[] Weights = null!;
        public float[][] Curves = null!;
        public float[] Inverse = null!;

        // Two exposures of two pixels whose merge is known to the bit.
        public static Example Worked()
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

        public ReadOnlyMemory<byte>[] ImageMemory => Memory(Images);
        public ReadOnlyMemory<float>[] CurveMemory => Memory(Curves);

        internal static ReadOnlyMemory<T>[] Memory<T>(T[][] arrays) => arrays.Select(a => new ReadOnlyMemory<T>(a)).ToArray();

        /// <summary>The merge into a file with the library's (step, total) callback.</summary>
        public bool MergeToFile(int width, int height, string path, Func<int, int, bool>? progress) =>
            ApplyResponse.MergeToFile(ImageMemory, Weights, CurveMemory, Inverse, width, height, path, progress);

        public static readonly uint[] WorkedBits =
            { 0x3F911111, 0x3F088889, 0x3E800000, 0x3E19999A, 0x3E19999A, 0x3E19999A };

        // Three flat images of 25 x 10 pixels: the merge reports every 2 pixels.
        public static Example Flat()
        {
            var e = Worked();
            var image = new byte[25 * 10 * 3];
            for (int i = 0; i < image.Length; ++i) image[i] = 100;
            e.Images = new[] { image, image, image };
            e.Inverse = new[] { 1.0f, 2.0f, 4.0f };
            return e;
        }
    }

    /// <summary>A scratch folder per test class, removed afterwards.</summary>
    public sealed class Scratch : IDisposable
    {
        public readonly string Folder =
            Path.Combine(Path.GetTempPath(), "quorvel-dotnet-" + Guid.NewGuid().ToString("N"));

        public Scratch() { Directory.CreateDirectory(Folder); }

        public string File(string name) => Path.Combine(Folder, name);

        public void Dispose() { Directory.Delete(Folder, true); }
    }

    /// <summary>
    /// Records fractions as they come, on the reporting thread (Progress of
    /// T would post them to the thread pool, out of order).
    /// </summary>
    internal sealed class Recorder : IProgress<double>
    {
        public readonly List<double> Values = new List<double>();
        public readonly HashSet<int> Threads = new HashSet<int>();
        public Action<int>? OnReport;

        public void Report(double value)
        {
            Values.Add(value);
            Threads.Add(Environment.CurrentManagedThreadId);
            OnReport?.Invoke(Values.Count);
        }
    }
}
