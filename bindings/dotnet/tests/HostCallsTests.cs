// The C host program's plain calls (tests/hosts) repeated through the
// binding, compared bit for bit with what the host wrote.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using Xunit;

namespace Quorvel.Tests
{
    public sealed class HostCallsTests : IClassFixture<Scratch>
    {
        private const string ResultsVariable = "QUORVEL_HOST_RESULTS";
        private readonly Scratch scratch;

        public HostCallsTests(Scratch scratch) { this.scratch = scratch; }

        private static string Results()
        {
            string folder = Environment.GetEnvironmentVariable(ResultsVariable);
            Assert.False(string.IsNullOrEmpty(folder),
                         ResultsVariable + " must name the C host program's results (ctest -R '^hosts\\.')");
            return folder;
        }

        public static IEnumerable<object[]> Cases()
        {
            string folder = Environment.GetEnvironmentVariable(ResultsVariable);
            if (string.IsNullOrEmpty(folder)) yield break;
            foreach (string line in File.ReadAllLines(Path.Combine(folder, "cases.txt")))
                if (line.Split(' ').Length >= 2) yield return new object[] { line };
        }

        [Fact]
        public void TheHostsCallsAreThere()
        {
            Assert.NotEmpty(File.ReadAllLines(Path.Combine(Results(), "cases.txt")));
        }

        [Fact]
        public void TheAssemblyResolvesItsLibrariesItself()
        {
            // Set when the assembly loads; a second resolver is refused.
            Assert.Throws<InvalidOperationException>(() => System.Runtime.InteropServices.NativeLibrary
                .SetDllImportResolver(typeof(Rescale).Assembly, (name, assembly, path) => IntPtr.Zero));
        }

        [Fact]
        public void WorkedExampleGivesKnownBits()
        {
            var e = Example.Worked();
            string path = scratch.File("example.rad");
            Assert.True(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path));
            Assert.Equal(Example.WorkedBits, Floats.Read(path).Select(Floats.Bits).ToArray());
            // The same size through the resize reads the file back unchanged.
            float[] copy = Rescale.ResizeRadiance(path, 2, 1, 2, 1);
            Assert.Equal(Example.WorkedBits, copy.Select(Floats.Bits).ToArray());
        }

        [Theory]
        [MemberData(nameof(Cases))]
        public void RepeatsTheHostsCall(string line)
        {
            string results = Results();
            string[] f = line.Split(' ');
            string expected = Path.Combine(results, f[1]);
            if (f[0] == "merge")
            {
                string series = Path.Combine(results, "inputs", f[2]);
                int width = int.Parse(f[3]), height = int.Parse(f[4]), count = int.Parse(f[5]);
                var images = new byte[count][];
                for (int m = 0; m < count; ++m) images[m] = File.ReadAllBytes(series + ".image" + m + ".u8");
                var curves = new float[3][];
                for (int c = 0; c < 3; ++c) curves[c] = Floats.Read(series + ".response" + c + ".f32");
                string path = scratch.File(f[1]);
                Assert.True(ApplyResponse.Merge(images, Floats.Read(series + ".weights.f32"), curves,
                                                Floats.Read(series + ".inverse.f32"), width, height, path));
                Assert.True(Floats.Same(Floats.Read(expected), Floats.Read(path)));
                return;
            }
            string source = Path.Combine(results, f[2]);
            int sw = int.Parse(f[3]), sh = int.Parse(f[4]), tw = int.Parse(f[5]), th = int.Parse(f[6]);
            float a = BitConverter.UInt32BitsToSingle(Convert.ToUInt32(f[7], 16));
            if (f[0] == "byte")
                Assert.Equal(File.ReadAllBytes(expected), Rescale.Resize(File.ReadAllBytes(source), sw, sh, tw, th, a));
            else
                Assert.True(Floats.Same(Floats.Read(expected), Rescale.ResizeRadiance(source, sw, sh, tw, th, a)));
        }
    }
}
