// What the exports keep silent, raised by the binding: a merge whose output
// cannot be there, a radiance source that is missing or short, values that
// can only be a caller's mistake; and what stays as the C contract has it:
// zero sizes, longer sources, the outcome of a cancelled call.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using Xunit;

namespace Quorvel.Tests
{
    public sealed class FailureTests : IClassFixture<Scratch>
    {
        private readonly Scratch scratch;

        public FailureTests(Scratch scratch) { this.scratch = scratch; }

        private static readonly Example Worked = Example.Worked();

        // Every form of the merge into a file, over the worked example with
        // the given inverse exposures.
        private static readonly Dictionary<string, Action<string, float[]>> FileMerges = new()
        {
            ["arrays"] = (path, inverse) =>
                ApplyResponse.MergeToFile(Worked.Images, Worked.Weights, Worked.Curves, inverse, 2, 1, path),
            ["fractions"] = (path, inverse) =>
                ApplyResponse.MergeToFile(Worked.Images, Worked.Weights, Worked.Curves, inverse, 2, 1, path, new Recorder()),
            ["memory"] = (path, inverse) =>
                ApplyResponse.MergeToFile(Worked.ImageMemory, Worked.Weights, Worked.CurveMemory, inverse, 2, 1, path),
            ["steps"] = (path, inverse) =>
                ApplyResponse.MergeToFile(Worked.ImageMemory, Worked.Weights, Worked.CurveMemory, inverse, 2, 1, path, (s, t) => false),
        };

        public static IEnumerable<object[]> MergeForms() => FileMerges.Keys.Select(k => new object[] { k });

        [Theory]
        [MemberData(nameof(MergeForms))]
        public void AMergeIntoAFolderThatIsNotThereThrowsAndCreatesNothing(string form)
        {
            string folder = scratch.File("missing-" + form.Replace(' ', '-'));
            string path = Path.Combine(folder, "out.rad");
            var thrown = Assert.Throws<DirectoryNotFoundException>(() => FileMerges[form](path, Worked.Inverse));
            Assert.Contains(folder, thrown.Message);
            Assert.False(Directory.Exists(folder));
        }

        [Theory]
        [MemberData(nameof(MergeForms))]
        public void AMergeIntoAFolderPathIsRefusedAsAFolder(string form)
        {
            string path = scratch.File("a-folder-" + form.Replace(' ', '-'));
            Directory.CreateDirectory(path);
            var thrown = Assert.Throws<IOException>(() => FileMerges[form](path, Worked.Inverse));
            Assert.Equal("the radiance file " + path + " is a folder", thrown.Message);
            Assert.True(Directory.Exists(path));
        }

        // Files the library cannot fill: /dev/full fails every write with
        // ENOSPC, and /proc/version takes none (its file system stores no
        // files). The library returns as if it had succeeded; the binding
        // finds 0 of 24 bytes, says so, blames a full disk only where the
        // file system says it is full, and leaves the file alone.
        [Theory]
        [InlineData("/dev/full", "the file could not be created, or refused the library's writes")]
        [InlineData("/proc/version", "its file system (proc) stores no files")]
        public void AMergeTheLibraryCannotWriteWholeThrowsIOExceptionNamingThePath(string path, string why)
        {
            if (!File.Exists(path)) return;  // Linux only
            foreach (string form in FileMerges.Keys)
            {
                var refused = Record.Exception(() => FileMerges[form](path, Worked.Inverse));
                // Only root may open /proc/version for writing; anyone else
                // meets .NET's own refusal at the binding's truncation.
                if (refused is UnauthorizedAccessException) continue;
                var thrown = Assert.IsType<IOException>(refused);
                Assert.Equal("the merge could not write " + path + ": the library left 0 bytes where 24 bytes were due; " + why,
                             thrown.Message);
                Assert.DoesNotContain("disk", thrown.Message);
                Assert.True(File.Exists(path));
            }
        }

        [Fact]
        public void AMergeReplacesAnOlderFileOfTheSameLengthWithItsOwn()
        {
            string path = scratch.File("older.rad");
            File.WriteAllBytes(path, Enumerable.Repeat((byte)0x7F, 24).ToArray());
            ApplyResponse.MergeToFile(Worked.Images, Worked.Weights, Worked.Curves, Worked.Inverse, 2, 1, path);
            Assert.Equal(Example.WorkedBits, HostCases.ReadFloats(path).Select(HostCases.Bits).ToArray());
        }

        public static IEnumerable<object[]> BadExposures()
        {
            // 1e-40 is subnormal: its exposure, 1 / value, overflows to infinity.
            foreach (float value in new[] { 0f, -0f, -1f, float.NaN, float.PositiveInfinity, float.NegativeInfinity, 1e-40f, float.Epsilon })
                foreach (string form in FileMerges.Keys)
                    yield return new object[] { HostCases.Bits(value), form };
        }

        [Theory]
        [MemberData(nameof(BadExposures))]
        public void AnExposureThatIsNotPositiveAndFiniteIsRefusedBeforeTheCall(uint bits, string form)
        {
            float value = BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
            string path = scratch.File("exposure-" + bits.ToString("X8") + "-" + form.Replace(' ', '-') + ".rad");
            var thrown = Assert.Throws<ArgumentOutOfRangeException>(() => FileMerges[form](path, new[] { 0.5f, value }));
            Assert.Equal("inverseExposures", thrown.ParamName);
            Assert.Contains("inverseExposures[1]", thrown.Message);
            Assert.False(File.Exists(path));
            Assert.Throws<ArgumentOutOfRangeException>(() =>
                ApplyResponse.Merge(Worked.Images, Worked.Weights, Worked.Curves, new[] { value, 2f }, 2, 1));
        }

        [Theory]
        [InlineData(1.17549435e-38f)]  // the least normal value: its exposure is finite
        [InlineData(float.MaxValue)]
        public void ExtremeButFiniteExposuresAreAccepted(float value)
        {
            Assert.Equal(6, ApplyResponse.Merge(Worked.Images, Worked.Weights, Worked.Curves, new[] { value, 2f }, 2, 1).Length);
        }

        // Every resize form, with the given cubic parameter.
        private static readonly Dictionary<string, Action<string, float>> Resizes = new()
        {
            ["8-bit span"] = (radiance, a) => Rescale.Resize(new byte[12], 2, 2, new byte[48], 4, 4, a),
            ["8-bit steps"] = (radiance, a) => Rescale.Resize(new byte[12], 2, 2, new byte[48], 4, 4, a, (s, t) => false),
            ["8-bit array"] = (radiance, a) => Rescale.Resize(new byte[12], 2, 2, 4, 4, a),
            ["radiance file span"] = (radiance, a) => Rescale.ResizeRadianceFile(radiance, 2, 1, new float[24], 4, 2, a, new Recorder()),
            ["radiance file steps"] = (radiance, a) => Rescale.ResizeRadianceFile(radiance, 2, 1, new float[24], 4, 2, a, (s, t) => false),
            ["radiance file array"] = (radiance, a) => Rescale.ResizeRadianceFile(radiance, 2, 1, 4, 2, a),
            ["radiance memory span"] = (radiance, a) => Rescale.ResizeRadiance(new float[6], 2, 1, new float[24], 4, 2, a),
            ["radiance memory array"] = (radiance, a) => Rescale.ResizeRadiance(new float[6], 2, 1, 4, 2, a),
        };

        public static IEnumerable<object[]> BadCubicParameters()
        {
            foreach (float a in new[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
                foreach (string form in Resizes.Keys)
                    yield return new object[] { HostCases.Bits(a), form };
        }

        [Theory]
        [MemberData(nameof(BadCubicParameters))]
        public void ANaNOrInfiniteCubicParameterIsRefusedBeforeTheCall(uint bits, string form)
        {
            float a = BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
            string radiance = scratch.File("cubic.rad");
            File.WriteAllBytes(radiance, new byte[24]);
            var thrown = Assert.Throws<ArgumentOutOfRangeException>(() => Resizes[form](radiance, a));
            Assert.Equal("cubicParameter", thrown.ParamName);
        }

        // The radiance forms that read a file, over (path, width, height).
        private static readonly Dictionary<string, Action<string, int, int>> RadianceReads = new()
        {
            ["span"] = (path, w, h) => Rescale.ResizeRadianceFile(path, w, h, new float[12], 2, 2),
            ["steps"] = (path, w, h) => Rescale.ResizeRadianceFile(path, w, h, new float[12], 2, 2, -0.5f, (s, t) => false),
            ["array"] = (path, w, h) => Rescale.ResizeRadianceFile(path, w, h, 2, 2, -0.5f, new Recorder()),
        };

        public static IEnumerable<object[]> BadSources()
        {
            // (case, bytes in the file, or -1 for none, -2 for a folder, -3 for a missing folder)
            var cases = new (string, int)[] { ("missing", -1), ("in a missing folder", -3), ("a folder", -2),
                                              ("empty", 0), ("short by one byte", 4 * 2 * 12 - 1), ("half", 48) };
            foreach (var (name, bytes) in cases)
                foreach (string form in RadianceReads.Keys)
                    yield return new object[] { name, bytes, form };
        }

        [Theory]
        [MemberData(nameof(BadSources))]
        public void AMissingShortOrFolderRadianceSourceThrowsBeforeTheCall(string name, int bytes, string form)
        {
            string path = scratch.File("source-" + name.Replace(' ', '-') + "-" + form.Replace(' ', '-') + ".rad");
            if (bytes == -3) path = Path.Combine(scratch.File("no-such-folder"), "x.rad");
            if (bytes == -2) Directory.CreateDirectory(path);
            if (bytes >= 0) File.WriteAllBytes(path, new byte[bytes]);
            if (bytes == -2)
            {
                var folder = Assert.Throws<IOException>(() => RadianceReads[form](path, 4, 2));
                Assert.Equal("the radiance file " + path + " is a folder", folder.Message);
                return;
            }
            if (bytes < 0)
            {
                var missing = Assert.Throws<FileNotFoundException>(() => RadianceReads[form](path, 4, 2));
                Assert.Equal(path, missing.FileName);
                Assert.Contains(path, missing.Message);
                return;
            }
            var shortFile = Assert.Throws<InvalidDataException>(() => RadianceReads[form](path, 4, 2));
            Assert.Contains(path, shortFile.Message);
            Assert.Contains("holds " + bytes + " bytes", shortFile.Message);
            Assert.Contains("need 96", shortFile.Message);
        }

        [Fact]
        public void ALongerRadianceSourceIsAcceptedAndItsTailIgnored()
        {
            string exact = scratch.File("exact.rad"), longer = scratch.File("longer.rad");
            ApplyResponse.MergeToFile(Worked.Images, Worked.Weights, Worked.Curves, Worked.Inverse, 2, 1, exact);
            File.WriteAllBytes(longer, File.ReadAllBytes(exact).Concat(Enumerable.Repeat((byte)0x41, 37)).ToArray());
            float[] fromExact = Rescale.ResizeRadianceFile(exact, 2, 1, 5, 3);
            Assert.True(HostCases.SameFloats(fromExact, Rescale.ResizeRadianceFile(longer, 2, 1, 5, 3)));
            float[] inMemory = HostCases.ReadFloats(longer);
            Assert.True(HostCases.SameFloats(fromExact, Rescale.ResizeRadiance(inMemory, 2, 1, 5, 3)));
        }

        [Fact]
        public void ZeroSizesStayLegal()
        {
            Assert.Empty(Rescale.Resize(new byte[12], 2, 2, 0, 0));
            Assert.Empty(Rescale.Resize(new byte[12], 2, 2, 0, 5));
            Assert.Equal(7 * 5 * 3, Rescale.Resize(Array.Empty<byte>(), 0, 10, 7, 5).Length);
            // Empty spans, which pin as null pointers.
            Assert.True(Rescale.Resize(default, 0, 0, default, 0, 0, -0.5f, (s, t) => false));
            Rescale.Resize(default, 0, 3, new byte[12], 2, 2, -0.5f, new Recorder());

            string empty = scratch.File("zero.rad");
            var e = Example.Worked();
            ApplyResponse.MergeToFile(new[] { Array.Empty<byte>(), Array.Empty<byte>() }, e.Weights, e.Curves, e.Inverse, 0, 0, empty);
            Assert.Equal(0, new FileInfo(empty).Length);
            Assert.Empty(ApplyResponse.Merge(new[] { Array.Empty<byte>() }, e.Weights, e.Curves, new[] { 1f }, 0, 7));
            Assert.Empty(Rescale.ResizeRadianceFile(empty, 0, 0, 0, 0));
            Assert.Empty(Rescale.ResizeRadiance(Array.Empty<float>(), 0, 0, 0, 0));
            // No images at all: the library's merge of nothing, and a file of its size.
            string none = scratch.File("no-images.rad");
            ApplyResponse.MergeToFile(Array.Empty<byte[]>(), e.Weights, e.Curves, Array.Empty<float>(), 2, 1, none);
            Assert.Equal(24, new FileInfo(none).Length);
        }

        [Fact]
        public void ACancelledCallKeepsItsOutcome()
        {
            var e = Example.Flat();
            Assert.False(Rescale.Resize(new byte[300], 10, 10, new byte[1200], 20, 20, -0.5f, (s, t) => true));
            string radiance = scratch.File("cancelled-source.rad");
            File.WriteAllBytes(radiance, new byte[1200]);
            Assert.False(Rescale.ResizeRadianceFile(radiance, 10, 10, new float[1200], 20, 20, -0.5f, (s, t) => true));

            // A merge cancelled into a file that was there leaves none, as the library does.
            string path = scratch.File("cancelled-over.rad");
            File.WriteAllText(path, "older");
            Assert.False(e.MergeToFile(25, 10, path, (s, t) => true));
            Assert.False(File.Exists(path));

            using var source = new CancellationTokenSource();
            var recorder = new Recorder { OnReport = count => { if (count == 2) source.Cancel(); } };
            Assert.Throws<OperationCanceledException>(() =>
                ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, recorder, source.Token));
        }

        // 10 x 10 to 20 x 20: steps 0 to 9 are the source rows, 10 to 29 the
        // result columns. A cancel at step 15 (column 5) leaves columns 0 to
        // 5 complete and the others as they were.
        [Fact]
        public void ACancelledResizeLeavesItsTargetPartlyWritten()
        {
            var random = new Random(3);
            var image = new byte[10 * 10 * 3];
            random.NextBytes(image);
            byte[] whole = Rescale.Resize(image, 10, 10, 20, 20);
            var target = Enumerable.Repeat((byte)0xA5, 20 * 20 * 3).ToArray();
            Assert.False(Rescale.Resize(image, 10, 10, target, 20, 20, -0.5f, (step, total) => step == 15));
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    for (int c = 0; c < 3; ++c)
                    {
                        int i = (y * 20 + x) * 3 + c;
                        Assert.Equal(x <= 5 ? whole[i] : (byte)0xA5, target[i]);
                    }
        }
    }
}
