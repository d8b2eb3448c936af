// The package's shape: what is public, which calls get a callback, the
// memory forms and the forms in memory, and calls that nest or run at once.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Xunit;

namespace Quorvel.Tests
{
    public sealed class ApiTests : IClassFixture<Scratch>
    {
        private readonly Scratch scratch;

        public ApiTests(Scratch scratch) { this.scratch = scratch; }

        [Fact]
        public void OnlyTheTwoOperationsArePublic()
        {
            Assert.Equal(new[] { "Quorvel.ApplyResponse", "Quorvel.Rescale" },
                         typeof(Rescale).Assembly.GetExportedTypes().Select(t => t.FullName).OrderBy(n => n));
        }

        // The libraries' paths without a callback are the faster ones.
        [Fact]
        public void ACallThatNobodyListensToGetsNoCallback()
        {
            using var source = new CancellationTokenSource();
            Assert.Null(ProgressRelay.For(null));
            Assert.Null(ProgressRelay.For(null, 10, CancellationToken.None));
            Assert.NotNull(ProgressRelay.For((s, t) => false));
            Assert.NotNull(ProgressRelay.For(null, 10, source.Token));
            Assert.NotNull(ProgressRelay.For(new Recorder(), 10, CancellationToken.None));
        }

        // Images as slices of one buffer, at odd offsets: the memory forms
        // must pin each slice where it starts.
        private static ReadOnlyMemory<byte>[] Slices(byte[][] images, out byte[] buffer)
        {
            int length = images[0].Length;
            buffer = new byte[1 + images.Length * (length + 3)];
            var slices = new ReadOnlyMemory<byte>[images.Length];
            for (int m = 0; m < images.Length; ++m)
            {
                int start = 1 + m * (length + 3);
                images[m].CopyTo(buffer, start);
                slices[m] = new ReadOnlyMemory<byte>(buffer, start, length);
            }
            return slices;
        }

        [Fact]
        public async Task TheMemoryFormsGiveTheArraysResults()
        {
            var e = Example.Flat();
            var slices = Slices(e.Images, out _);
            var curves = FailureTests.Memory(e.Curves);
            string arrays = scratch.File("arrays.rad"), memory = scratch.File("memory.rad"), async = scratch.File("async-memory.rad");
            Assert.True(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, arrays));
            Assert.True(ApplyResponse.Merge(slices, e.Weights, curves, e.Inverse, 25, 10, memory));
            await ApplyResponse.MergeAsync(slices, e.Weights, curves, e.Inverse, 25, 10, async);
            Assert.Equal(File.ReadAllBytes(arrays), File.ReadAllBytes(memory));
            Assert.Equal(File.ReadAllBytes(arrays), File.ReadAllBytes(async));
            Assert.True(HostCases.SameFloats(HostCases.ReadFloats(arrays),
                                             await ApplyResponse.MergeAsync(slices, e.Weights, curves, e.Inverse, 25, 10)));

            var random = new Random(9);
            var image = new byte[1 + 31 * 17 * 3];
            random.NextBytes(image);
            byte[] plain = Rescale.Resize(image.Skip(1).ToArray(), 31, 17, 40, 23)!;
            var target = new byte[2 + 40 * 23 * 3];
            await Rescale.ResizeAsync(new ReadOnlyMemory<byte>(image, 1, 31 * 17 * 3), 31, 17,
                                      new Memory<byte>(target, 2, 40 * 23 * 3), 40, 23);
            Assert.Equal(plain, target.Skip(2).ToArray());

            float[] resized = Rescale.ResizeRadiance(arrays, 25, 10, 13, 7)!;
            var radianceTarget = new float[1 + 13 * 7 * 3];
            await Rescale.ResizeRadianceAsync(arrays, 25, 10, new Memory<float>(radianceTarget, 1, 13 * 7 * 3), 13, 7);
            Assert.True(HostCases.SameFloats(resized, radianceTarget.Skip(1).ToArray()));
            float[] image32 = HostCases.ReadFloats(arrays);
            Array.Clear(radianceTarget, 0, radianceTarget.Length);
            await Rescale.ResizeRadianceAsync(image32, 25, 10, new Memory<float>(radianceTarget, 1, 13 * 7 * 3), 13, 7);
            Assert.True(HostCases.SameFloats(resized, radianceTarget.Skip(1).ToArray()));
        }

        [Fact]
        public async Task TheFormsInMemoryGiveTheFileFormsResults()
        {
            var e = Example.Flat();
            string path = scratch.File("file-form.rad");
            Assert.True(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, path));
            float[] fromFile = HostCases.ReadFloats(path);
            Assert.True(HostCases.SameFloats(fromFile, ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10)!));
            var recorder = new Recorder();
            Assert.True(HostCases.SameFloats(fromFile, ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, recorder)));
            Assert.Equal(1.0, recorder.Values.Last());
            Assert.True(HostCases.SameFloats(fromFile, await ApplyResponse.MergeAsync(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10)));

            foreach (var (w, h, a) in new[] { (25, 10, -0.5f), (60, 3, -0.75f), (7, 19, 0.3f) })
            {
                float[] expected = Rescale.ResizeRadiance(path, 25, 10, w, h, a)!;
                Assert.True(HostCases.SameFloats(expected, Rescale.ResizeRadiance(fromFile, 25, 10, w, h, a)!));
                Assert.True(HostCases.SameFloats(expected, Rescale.ResizeRadiance(fromFile, 25, 10, w, h, a, new Recorder())));
                Assert.True(HostCases.SameFloats(expected, await Rescale.ResizeRadianceAsync(fromFile, 25, 10, w, h, a)));
            }
            Assert.Throws<ArgumentException>(() => Rescale.ResizeRadiance(new float[25 * 10 * 3 - 1], 25, 10, 5, 5));
        }

        // A progress function that itself resizes: the inner call has its
        // own relay, and the outer one gets its reports back afterwards.
        [Fact]
        public void AProgressFunctionMayCallTheLibraryAgain()
        {
            var small = new byte[10 * 10 * 3];
            var outer = new List<int>();
            int innerReports = 0;
            byte[] result = Rescale.Resize(small, 10, 10, 20, 20, -0.5f, (step, total) =>
            {
                outer.Add(step);
                if (step == 3)
                    Assert.NotNull(Rescale.Resize(small, 10, 10, 20, 20, -0.5f, (s, t) => { ++innerReports; return false; }));
                return false;
            })!;
            Assert.Equal(Enumerable.Range(0, 30), outer);
            Assert.Equal(30, innerReports);
            Assert.Equal(Rescale.Resize(small, 10, 10, 20, 20), result);
        }

        // Calls at once on many threads, each with its own reports.
        [Fact]
        public void CallsOnManyThreadsAtOnceKeepTheirOwnReports()
        {
            var random = new Random(4);
            var image = new byte[64 * 48 * 3];
            random.NextBytes(image);
            byte[] expected = Rescale.Resize(image, 64, 48, 100, 75)!;
            var results = new byte[16][];
            var reports = new int[16];
            Parallel.For(0, 16, new ParallelOptions { MaxDegreeOfParallelism = 8 }, i =>
            {
                int thread = Environment.CurrentManagedThreadId;
                results[i] = Rescale.Resize(image, 64, 48, 100, 75, -0.5f, (s, t) =>
                {
                    Assert.Equal(thread, Environment.CurrentManagedThreadId);
                    ++reports[i];
                    return false;
                })!;
            });
            Assert.All(results, r => Assert.Equal(expected, r));
            Assert.All(reports, r => Assert.Equal(reports[0], r));
        }
    }

    [CollectionDefinition(nameof(TemporaryFolder), DisableParallelization = true)]
    public sealed class TemporaryFolder { }

    /// <summary>
    /// The forms in memory go through scratch files in the temporary
    /// folder; with a folder of their own (TMPDIR), nothing may be left
    /// there on any way out.
    /// </summary>
    [Collection(nameof(TemporaryFolder))]
    public sealed class ScratchFileTests : IDisposable
    {
        private readonly string? previous = Environment.GetEnvironmentVariable("TMPDIR");
        private readonly Scratch temporary = new Scratch();

        public ScratchFileTests() { Environment.SetEnvironmentVariable("TMPDIR", temporary.Folder); }

        public void Dispose()
        {
            Environment.SetEnvironmentVariable("TMPDIR", previous);
            temporary.Dispose();
        }

        private sealed class Boom : Exception { }

        [Fact]
        public async Task NoScratchFileOutlivesItsCall()
        {
            Assert.Equal(temporary.Folder, Path.GetTempPath().TrimEnd('/'));
            var e = Example.Flat();
            var image = new float[25 * 10 * 3];
            var calls = new (string, Func<Task>)[]
            {
                ("merge", () => Task.FromResult(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10))),
                ("merge cancelled", () => Task.FromResult(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, (s, t) => true))),
                ("merge thrown", () => Task.FromResult(ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, (s, t) => throw new Boom()))),
                ("merge async", () => ApplyResponse.MergeAsync(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10)),
                ("resize", () => Task.FromResult(Rescale.ResizeRadiance(image, 25, 10, 9, 9))),
                ("resize cancelled", () => Task.FromResult(Rescale.ResizeRadiance(image, 25, 10, 9, 9, -0.5f, (s, t) => true))),
                ("resize thrown", () => Task.FromResult(Rescale.ResizeRadiance(image, 25, 10, 9, 9, -0.5f, (s, t) => throw new Boom()))),
                ("resize async", () => Rescale.ResizeRadianceAsync(image, 25, 10, 9, 9)),
            };
            foreach (var (name, call) in calls)
            {
                try { await call(); }
                catch (Boom) { }
                Assert.True(Directory.GetFileSystemEntries(temporary.Folder).Length == 0, name + " left a file");
            }
        }
    }

    public sealed class PathTests : IClassFixture<Scratch>
    {
        private readonly Scratch scratch;

        public PathTests(Scratch scratch) { this.scratch = scratch; }

        public static IEnumerable<object[]> Names() => PathCases.Names.Select(n => new object[] { n.Folder, n.File });

        [Theory]
        [MemberData(nameof(Names))]
        public void NamesANarrowPathMayNotSpellReachTheLibrary(string folder, string file)
        {
            string? results = Environment.GetEnvironmentVariable("QUORVEL_HOST_RESULTS");
            Assert.False(string.IsNullOrEmpty(results), "QUORVEL_HOST_RESULTS must name the C host program's results");
            Assert.Null(PathCases.Repeat(results!, scratch.Folder, folder, file));
        }
    }
}
