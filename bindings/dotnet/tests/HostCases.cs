// The C host program's plain calls (tests/hosts), read back from the folder
// it wrote and repeated through the binding. Shared by the xunit tests and
// by the host-check program that runs them on Windows.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;

namespace Quorvel.Tests
{
    internal static class HostCases
    {
        /// <summary>The lines of cases.txt, one call each.</summary>
        public static IEnumerable<string> Lines(string results)
        {
            return File.ReadAllLines(Path.Combine(results, "cases.txt")).Where(line => line.Split(' ').Length >= 2);
        }

        public static float[] ReadFloats(string path)
        {
            byte[] bytes = File.ReadAllBytes(path);
            var values = new float[bytes.Length / 4];
            Buffer.BlockCopy(bytes, 0, values, 0, values.Length * 4);
            return values;
        }

        public static uint Bits(float value)
        {
            return BitConverter.ToUInt32(BitConverter.GetBytes(value), 0);
        }

        // NaN equals any NaN; everything else bit for bit, -0.0 included.
        public static bool SameFloats(float[] expected, float[] actual)
        {
            if (expected.Length != actual.Length) return false;
            for (int i = 0; i < expected.Length; ++i)
            {
                if (float.IsNaN(expected[i]) && float.IsNaN(actual[i])) continue;
                if (Bits(expected[i]) != Bits(actual[i])) return false;
            }
            return true;
        }

        /// <summary>
        /// An inverse exposure the binding refuses (not positive and finite,
        /// or its exposure not finite), though the C contract takes it.
        /// </summary>
        public static bool Refused(float inverse)
        {
            return !(inverse > 0) || float.IsInfinity(inverse) || float.IsInfinity(1.0f / inverse);
        }

        /// <summary>
        /// Repeats one call and compares with the host's result: null when
        /// they agree bit for bit, else what differs. A merge whose inverse
        /// exposures the binding refuses must be refused, with
        /// ArgumentOutOfRangeException, before anything is written.
        /// outputPath and sourcePath, when given, replace the scratch file of
        /// a merge and the source of a radiance resize.
        /// </summary>
        public static string? Repeat(string results, string line, string scratch,
                                     string? outputPath = null, string? sourcePath = null)
        {
            string[] f = line.Split(' ');
            string expected = Path.Combine(results, f[1]);
            if (f[0] == "merge")
            {
                string series = Path.Combine(results, "inputs", f[2]);
                int width = int.Parse(f[3]), height = int.Parse(f[4]), count = int.Parse(f[5]);
                var images = new byte[count][];
                for (int m = 0; m < count; ++m) images[m] = File.ReadAllBytes(series + ".image" + m + ".u8");
                var curves = new float[3][];
                for (int c = 0; c < 3; ++c) curves[c] = ReadFloats(series + ".response" + c + ".f32");
                float[] inverse = ReadFloats(series + ".inverse.f32");
                string path = outputPath ?? Path.Combine(scratch, f[1]);
                if (inverse.Any(Refused))
                {
                    try
                    {
                        ApplyResponse.MergeToFile(images, ReadFloats(series + ".weights.f32"), curves, inverse, width, height, path);
                        return "merge " + f[1] + " was not refused";
                    }
                    catch (ArgumentOutOfRangeException)
                    {
                        return File.Exists(path) ? "merge " + f[1] + " was refused but wrote its file" : null;
                    }
                }
                ApplyResponse.MergeToFile(images, ReadFloats(series + ".weights.f32"), curves, inverse, width, height, path);
                return SameFloats(ReadFloats(expected), ReadFloats(path)) ? null : "merge " + f[1] + " differs";
            }
            string source = sourcePath ?? Path.Combine(results, f[2]);
            int sw = int.Parse(f[3]), sh = int.Parse(f[4]), tw = int.Parse(f[5]), th = int.Parse(f[6]);
            float a = BitConverter.ToSingle(BitConverter.GetBytes(Convert.ToUInt32(f[7], 16)), 0);
            bool same = f[0] == "byte"
                ? File.ReadAllBytes(expected).SequenceEqual(Rescale.Resize(File.ReadAllBytes(source), sw, sh, tw, th, a))
                : SameFloats(ReadFloats(expected), Rescale.ResizeRadianceFile(source, sw, sh, tw, th, a));
            return same ? null : "resize " + f[1] + " differs";
        }
    }
}
