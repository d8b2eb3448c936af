// A working buffer the libraries cannot allocate: their C interface has no
// way to say so, the binding must. The tests run under the preloaded
// allocator of bindings/testing/refuse_allocations.c, which refuses the
// libraries' requests of at least QUORVEL_REFUSE_BYTES bytes:
//   LD_PRELOAD=BUILD/bindings/libquorvel_refuse_allocations.so QUORVEL_REFUSE_BYTES= dotnet test ...
// The allocator reads the variable at every request, from the process's
// own environment, where these tests set it with setenv; they run alone,
// so that no other test's call is refused. The variable must be there from
// the start (empty: nothing refused), so that setenv only swaps its value.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using Xunit;

namespace Quorvel.Tests
{
    [CollectionDefinition(nameof(RefusedAllocations), DisableParallelization = true)]
    public sealed class RefusedAllocations { }

    [Collection(nameof(RefusedAllocations))]
    public sealed class AllocationFailureTests : IClassFixture<Scratch>
    {
        private const string Variable = "QUORVEL_REFUSE_BYTES";
        private const long Everything = 1;
        private readonly Scratch scratch;

        public AllocationFailureTests(Scratch scratch) { this.scratch = scratch; }

        [DllImport("libc", EntryPoint = "setenv")]
        private static extern int SetEnvironment(string name, string value, int overwrite);

        /// <summary>Refuses the libraries' requests of at least bytes until disposed.</summary>
        private sealed class Refusing : IDisposable
        {
            public Refusing(long bytes)
            {
                string? preload = Environment.GetEnvironmentVariable("LD_PRELOAD");
                Assert.True(preload != null && preload.Contains("quorvel_refuse_allocations"),
                            "run the tests with LD_PRELOAD=BUILD/bindings/libquorvel_refuse_allocations.so");
                Assert.True(Environment.GetEnvironmentVariable(Variable) != null,
                            "run the tests with " + Variable + "= (set, and empty)");
                Assert.Equal(0, SetEnvironment(Variable, bytes.ToString(), 1));
            }

            public void Dispose() { SetEnvironment(Variable, "", 1); }
        }

        private const int Side = 100, Half = 50;
        private static readonly byte[] Picture = RandomBytes(Side * Side * 3);
        private static readonly Example Flat = Example.Flat();

        private static byte[] RandomBytes(int count)
        {
            var bytes = new byte[count];
            new Random(21).NextBytes(bytes);
            return bytes;
        }

        private static byte[] Untouched() => Enumerable.Repeat((byte)0xA5, Half * Half * 3).ToArray();
        private static float[] UntouchedFloats() => Enumerable.Repeat(7f, Half * Half * 3).ToArray();

        // Each call, made ready for a path, and what it must leave: the
        // caller's target as it was, no file.
        public static IEnumerable<object[]> Calls()
        {
            object[] Case(string name, Func<string, (Action Call, Action Left)> ready) => new object[] { name, ready };
            Func<string, (Action, Action)> Bytes(Action<byte[]> resize) => path =>
            {
                byte[] target = Untouched();
                return (() => resize(target), () => Assert.Equal(Untouched(), target));
            };
            Func<string, (Action, Action)> Floats(Action<string, float[]> resize) => path =>
            {
                File.WriteAllBytes(path, new byte[Side * Side * 12]);
                float[] target = UntouchedFloats();
                return (() => resize(path, target), () => Assert.Equal(UntouchedFloats(), target));
            };
            Func<string, (Action, Action)> Merge(Action<string> merge) => path =>
                (() => merge(path), () => Assert.False(File.Exists(path)));
            yield return Case("8-bit, no progress", Bytes(t => Rescale.Resize(Picture, Side, Side, t, Half, Half)));
            yield return Case("8-bit, steps", Bytes(t => Rescale.Resize(Picture, Side, Side, t, Half, Half, -0.5f, (s, n) => false)));
            yield return Case("8-bit, fractions", Bytes(t => Rescale.Resize(Picture, Side, Side, t, Half, Half, -0.5f, new Recorder())));
            yield return Case("8-bit from an empty source", Bytes(t => Rescale.Resize(default, 0, 0, t, Half, Half)));
            yield return Case("8-bit, array", path => (() => Rescale.Resize(Picture, Side, Side, Half, Half), () => { }));
            yield return Case("radiance file, no progress",
                              Floats((p, t) => Rescale.ResizeRadianceFile(p, Side, Side, t, Half, Half)));
            yield return Case("radiance file, steps",
                              Floats((p, t) => Rescale.ResizeRadianceFile(p, Side, Side, t, Half, Half, -0.5f, (s, n) => false)));
            yield return Case("radiance file, array",
                              Floats((p, t) => Rescale.ResizeRadianceFile(p, Side, Side, Half, Half)));
            yield return Case("radiance in memory",
                              Floats((p, t) => Rescale.ResizeRadiance(new float[Side * Side * 3], Side, Side, t, Half, Half)));
            yield return Case("merge into a file",
                              Merge(p => ApplyResponse.MergeToFile(Flat.Images, Flat.Weights, Flat.Curves, Flat.Inverse, 25, 10, p)));
            yield return Case("merge into a file, steps", Merge(p => Flat.MergeToFile(25, 10, p, (s, n) => false)));
            yield return Case("merge into memory",
                              Merge(p => ApplyResponse.Merge(Flat.Images, Flat.Weights, Flat.Curves, Flat.Inverse, 25, 10)));
        }

        [Theory]
        [MemberData(nameof(Calls))]
        public void ACallThatCouldNotAllocateThrowsOutOfMemoryAndLeavesItsOutputAlone(
            string name, Func<string, (Action Call, Action Left)> ready)
        {
            var (call, left) = ready(scratch.File(name.Replace(' ', '-').Replace(",", "") + ".rad"));
            OutOfMemoryException thrown;
            using (new Refusing(Everything))
                thrown = Assert.Throws<OutOfMemoryException>(call);
            Assert.Contains("could not allocate its working memory", thrown.Message);
            Assert.Contains(name.StartsWith("merge") ? "Quorvel.ApplyResponse's Run returned without finishing"
                            : name.StartsWith("8-bit") ? "Quorvel.Rescale's RunRescale_Byte returned without finishing"
                            : "Quorvel.Rescale's RunRescale_Single returned without finishing", thrown.Message);
            left();
        }

        // Without the binding's truncation, a stale file of the right length
        // would stay where the library never opened its output.
        [Fact]
        public void AMergeThatCouldNotAllocateLeavesNoOlderFileOfTheRightLength()
        {
            string path = scratch.File("stale.rad");
            byte[] stale = Enumerable.Repeat((byte)0x7F, 25 * 10 * 12).ToArray();
            File.WriteAllBytes(path, stale);
            using (new Refusing(Everything))
                Assert.Throws<OutOfMemoryException>(() =>
                    ApplyResponse.MergeToFile(Flat.Images, Flat.Weights, Flat.Curves, Flat.Inverse, 25, 10, path));
            Assert.False(File.Exists(path) && File.ReadAllBytes(path).SequenceEqual(stale));
        }

        // The refusal reaches the large requests only: small calls still give
        // their usual results, a large one throws (with progress, the resize
        // holds its whole intermediate image: 1000 x 3000 pixels here).
        [Fact]
        public void CallsWhoseMemoryCanBeHadStillSucceed()
        {
            byte[] small = Rescale.Resize(Picture, Side, Side, Half, Half);
            float[] merged = ApplyResponse.Merge(Flat.Images, Flat.Weights, Flat.Curves, Flat.Inverse, 25, 10);
            var large = new byte[1500 * 1000 * 3];
            using (new Refusing(4L << 20))
            {
                Assert.Equal(small, Rescale.Resize(Picture, Side, Side, Half, Half));
                Assert.True(HostCases.SameFloats(merged,
                                                 ApplyResponse.Merge(Flat.Images, Flat.Weights, Flat.Curves, Flat.Inverse, 25, 10)));
                Assert.Throws<OutOfMemoryException>(() => Rescale.Resize(large, 1500, 1000, 3000, 2000, -0.5f, new Recorder()));
            }
        }
    }
}
