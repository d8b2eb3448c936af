// The package's shape: what is public, which calls get a callback, the
// memory forms and the forms in memory, and calls that nest or run at once.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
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
        public void OnlyTheTwoClassesArePublic()
        {
            Assert.Equal(new[] { "Quorvel.ApplyResponse", "Quorvel.Rescale" },
                         typeof(Rescale).Assembly.GetExportedTypes().Select(t => t.FullName).OrderBy(n => n));
        }

        // The exports and their callback are __stdcall on 32-bit Windows and
        // of the platform's convention elsewhere, which the runtimes take
        // Stdcall for: every declaration must say it.
        [Fact]
        public void EveryImportAndTheCallbackSayStdcall()
        {
            const BindingFlags declared = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
            var imports = typeof(NativeMethods).GetMethods(declared)
                .Where(m => m.GetCustomAttribute<LibraryImportAttribute>() != null).ToArray();
            Assert.Equal(10, imports.Length);
            Assert.All(imports, m => Assert.Contains(typeof(CallConvStdcall),
                                                     m.GetCustomAttribute<UnmanagedCallConvAttribute>()!.CallConvs!));
            MethodInfo report = typeof(ProgressScope).GetMethod("NativeReport", declared)!;
            Assert.Contains(typeof(CallConvStdcall), report.GetCustomAttribute<UnmanagedCallersOnlyAttribute>()!.CallConvs!);
        }

        // Source Link serves the files of the commit; what the build
        // generated (in obj/) must be in the PDB itself.
        [Fact]
        public void EveryDocumentOfThePdbIsASourceFileOrEmbedded()
        {
            var embeddedSource = new Guid("0E8A571B-6926-466E-B4AD-8AB04611F5FE");
            string pdb = Path.ChangeExtension(typeof(Rescale).Assembly.Location, ".pdb");
            using var stream = File.OpenRead(pdb);
            using var provider = System.Reflection.Metadata.MetadataReaderProvider.FromPortablePdbStream(stream);
            var reader = provider.GetMetadataReader();
            var generated = new List<string>();
            foreach (var handle in reader.Documents)
            {
                string name = reader.GetString(reader.GetDocument(handle).Name);
                bool embedded = reader.GetCustomDebugInformation(handle)
                    .Any(c => reader.GetGuid(reader.GetCustomDebugInformation(c).Kind) == embeddedSource);
                if (name.Replace('\\', '/').Contains("/obj/"))
                {
                    Assert.True(embedded, name + " is generated but not embedded");
                    generated.Add(Path.GetFileName(name));
                }
            }
            Assert.Contains("Quorvel.AssemblyInfo.cs", generated);
            Assert.Contains(generated, name => name.EndsWith(".AssemblyAttributes.cs"));
        }

        // These compile: the plainest calls return arrays that are not
        // nullable (no CS8600), and a literal null matches one overload
        // only (no CS0121), a null progress meaning none.
        [Fact]
        public void PlainCallsAndLiteralNullsCompileToOneForm()
        {
            var e = Example.Worked();
            var source = new byte[4 * 2 * 3];
            byte[] resized = Rescale.Resize(source, 4, 2, 8, 4);
            float[] merged = ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1);
            Assert.Equal(8 * 4 * 3, resized.Length);
            Assert.Equal(6, merged.Length);
            var target = new byte[8 * 4 * 3];
            Assert.True(Rescale.Resize(source, 4, 2, target, 8, 4, -0.5f, null));
            Assert.True(Rescale.Resize(source, 4, 2, target, 8, 4, -0.5f, progress: null));
            Assert.Equal(resized, Rescale.Resize(source, 4, 2, 8, 4, -0.5f, null));
            Assert.Equal(merged, ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, null));
            string path = scratch.File("null-progress.rad");
            ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path, null);
            Assert.True(ApplyResponse.MergeToFile(e.ImageMemory, e.Weights, e.CurveMemory, e.Inverse, 2, 1, path, null));
            Assert.Equal(merged, Rescale.ResizeRadianceFile(path, 2, 1, 2, 1, -0.5f, null));
#nullable disable
            Assert.Equal("source", Assert.Throws<ArgumentNullException>(() => Rescale.ResizeRadiance(null, 2, 1, 4, 2)).ParamName);
            Assert.Equal("source", Assert.Throws<ArgumentNullException>(() => Rescale.Resize(null, 2, 1, 4, 2)).ParamName);
            Assert.Equal("sourcePath", Assert.Throws<ArgumentNullException>(() => Rescale.ResizeRadianceFile(null, 2, 1, 4, 2)).ParamName);
            Assert.Equal("images", Assert.Throws<ArgumentNullException>(() => ApplyResponse.Merge(null, e.Weights, e.Curves, e.Inverse, 2, 1)).ParamName);
            Assert.Equal("images", Assert.Throws<ArgumentNullException>(() => ApplyResponse.MergeToFile(null, null, null, null, 2, 1, path)).ParamName);
#nullable restore
        }

        // The resize's paths without a callback are the faster ones; the
        // merge has none, and always gets one, whose reports show that it ran.
        [Fact]
        public void ACallThatNobodyListensToGetsNoCallbackExceptTheMerge()
        {
            using var source = new CancellationTokenSource();
            ReportPlan plan = ReportPlan.ForResize(10, 10, 20);
            bool Listens(Func<int, int, bool>? steps, IProgress<double>? fraction, CancellationToken token, bool watch)
            {
                using ProgressScope scope = ProgressScope.Begin(steps, fraction, token, plan, watch);
                return scope.Listening;
            }
            Assert.False(Listens(null, null, CancellationToken.None, false));
            Assert.True(Listens((s, t) => false, null, CancellationToken.None, false));
            Assert.True(Listens(null, null, source.Token, false));
            Assert.True(Listens(null, new Recorder(), CancellationToken.None, false));
            Assert.True(Listens(null, null, CancellationToken.None, true));
        }

        // The steps a finished call reports last, as the C contract gives them.
        [Theory]
        [InlineData(10, 10, 20, 29)]        // total 100, interval 1: every step
        [InlineData(640, 480, 320, 792)]    // total 1120, interval 11
        [InlineData(100, 100, 400, 498)]    // total 200, interval 2
        [InlineData(5, 0, 0, -1)]           // no rows and no columns: no report
        [InlineData(0, 0, 7, 6)]            // no rows: the columns still report
        public void TheLastReportOfAResizeIsKnownBeforehand(int sw, int sh, int tw, int last)
        {
            Assert.Equal(last, ReportPlan.ForResize(sw, sh, tw).LastStep);
            var steps = new List<int>();
            var target = new byte[tw * 3 * 3];
            Assert.True(Rescale.Resize(new byte[sw * sh * 3], sw, sh, target, tw, 3, -0.5f,
                                       (step, total) => { steps.Add(step); return false; }));
            Assert.Equal(last, steps.Count == 0 ? -1 : steps.Last());
        }

        [Theory]
        [InlineData(2, 1, 1)]       // interval 1
        [InlineData(25, 10, 248)]   // 250 pixels, interval 2
        [InlineData(1000, 1000, 990000)]
        [InlineData(0, 5, -1)]
        public void TheLastReportOfAMergeIsKnownBeforehand(int width, int height, int last)
        {
            Assert.Equal(last, ReportPlan.ForMerge(width, height).LastStep);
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
        public void TheSpanFormsGiveTheArraysResults()
        {
            var e = Example.Flat();
            var slices = Slices(e.Images, out _);
            string arrays = scratch.File("arrays.rad"), memory = scratch.File("memory.rad"), steps = scratch.File("steps.rad");
            ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, arrays);
            ApplyResponse.MergeToFile(slices, e.Weights, e.CurveMemory, e.Inverse, 25, 10, memory);
            Assert.True(ApplyResponse.MergeToFile(slices, e.Weights, e.CurveMemory, e.Inverse, 25, 10, steps, (s, t) => false));
            Assert.Equal(File.ReadAllBytes(arrays), File.ReadAllBytes(memory));
            Assert.Equal(File.ReadAllBytes(arrays), File.ReadAllBytes(steps));
            Assert.True(HostCases.SameFloats(HostCases.ReadFloats(arrays),
                                             ApplyResponse.Merge(slices, e.Weights, e.CurveMemory, e.Inverse, 25, 10)));

            var random = new Random(9);
            var image = new byte[1 + 31 * 17 * 3];
            random.NextBytes(image);
            byte[] plain = Rescale.Resize(image.Skip(1).ToArray(), 31, 17, 40, 23);
            var target = new byte[2 + 40 * 23 * 3];
            Rescale.Resize(new ReadOnlySpan<byte>(image, 1, 31 * 17 * 3), 31, 17,
                           new Span<byte>(target, 2, 40 * 23 * 3), 40, 23);
            Assert.Equal(plain, target.Skip(2).ToArray());

            float[] resized = Rescale.ResizeRadianceFile(arrays, 25, 10, 13, 7);
            var radianceTarget = new float[1 + 13 * 7 * 3];
            Rescale.ResizeRadianceFile(arrays, 25, 10, new Span<float>(radianceTarget, 1, 13 * 7 * 3), 13, 7);
            Assert.True(HostCases.SameFloats(resized, radianceTarget.Skip(1).ToArray()));
            float[] image32 = HostCases.ReadFloats(arrays);
            Array.Clear(radianceTarget, 0, radianceTarget.Length);
            Rescale.ResizeRadiance(image32, 25, 10, new Span<float>(radianceTarget, 1, 13 * 7 * 3), 13, 7);
            Assert.True(HostCases.SameFloats(resized, radianceTarget.Skip(1).ToArray()));
        }

        [Fact]
        public void TheFormsInMemoryGiveTheFileFormsResults()
        {
            var e = Example.Flat();
            string path = scratch.File("file-form.rad");
            ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, path);
            float[] fromFile = HostCases.ReadFloats(path);
            Assert.True(HostCases.SameFloats(fromFile, ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10)));
            var recorder = new Recorder();
            Assert.True(HostCases.SameFloats(fromFile, ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, recorder)));
            Assert.Equal(1.0, recorder.Values.Last());

            foreach (var (w, h, a) in new[] { (25, 10, -0.5f), (60, 3, -0.75f), (7, 19, 0.3f) })
            {
                float[] expected = Rescale.ResizeRadianceFile(path, 25, 10, w, h, a);
                Assert.True(HostCases.SameFloats(expected, Rescale.ResizeRadiance(fromFile, 25, 10, w, h, a)));
                Assert.True(HostCases.SameFloats(expected, Rescale.ResizeRadiance(fromFile, 25, 10, w, h, a, new Recorder())));
            }
            Assert.Throws<ArgumentException>(() => Rescale.ResizeRadiance(new float[25 * 10 * 3 - 1], 25, 10, 5, 5));
        }

        // A progress function that itself resizes: the inner call has its
        // own scope, and the outer one gets its reports back afterwards.
        [Fact]
        public void AProgressFunctionMayCallTheLibraryAgain()
        {
            var small = new byte[10 * 10 * 3];
            var outer = new List<int>();
            int innerReports = 0;
            var result = new byte[20 * 20 * 3];
            Assert.True(Rescale.Resize(small, 10, 10, result, 20, 20, -0.5f, (step, total) =>
            {
                outer.Add(step);
                if (step == 3)
                    Assert.True(Rescale.Resize(small, 10, 10, new byte[20 * 20 * 3], 20, 20, -0.5f,
                                               (s, t) => { ++innerReports; return false; }));
                return false;
            }));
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
            byte[] expected = Rescale.Resize(image, 64, 48, 100, 75);
            var results = new byte[16][];
            var reports = new int[16];
            Parallel.For(0, 16, new ParallelOptions { MaxDegreeOfParallelism = 8 }, i =>
            {
                int thread = Environment.CurrentManagedThreadId;
                results[i] = new byte[100 * 75 * 3];
                Rescale.Resize(image, 64, 48, results[i], 100, 75, -0.5f, (s, t) =>
                {
                    Assert.Equal(thread, Environment.CurrentManagedThreadId);
                    ++reports[i];
                    return false;
                });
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
        public void NoScratchFileOutlivesItsCall()
        {
            Assert.Equal(temporary.Folder, Path.GetTempPath().TrimEnd('/'));
            var e = Example.Flat();
            var image = new float[25 * 10 * 3];
            var calls = new (string, Action)[]
            {
                ("merge", () => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10)),
                ("merge thrown", () => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10,
                                                           new Recorder { OnReport = _ => throw new Boom() })),
                ("resize", () => Rescale.ResizeRadiance(image, 25, 10, 9, 9)),
                ("resize cancelled", () => Rescale.ResizeRadiance(image, 25, 10, new float[243], 9, 9, -0.5f,
                                                                  null, new CancellationToken(true))),
                ("resize thrown", () => Rescale.ResizeRadiance(image, 25, 10, 9, 9, -0.5f,
                                                               new Recorder { OnReport = _ => throw new Boom() })),
            };
            foreach (var (name, call) in calls)
            {
                try { call(); }
                catch (Boom) { }
                catch (OperationCanceledException) { }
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
