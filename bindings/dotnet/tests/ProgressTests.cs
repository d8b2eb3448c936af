// Progress, cancellation and failures inside the callback, in both forms
// of progress, and collections while the libraries hold the buffers.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using Xunit;

namespace Quorvel.Tests
{
    public sealed class ProgressTests : IClassFixture<Scratch>
    {
        private readonly Scratch scratch;

        public ProgressTests(Scratch scratch) { this.scratch = scratch; }

        // 10 x 10 to 20 x 20: total max(100, 20) = 100, so every one of the
        // 10 rows and 20 columns is reported.
        private static readonly byte[] Small = new byte[10 * 10 * 3];
        private const int SmallSteps = 10 + 20;

        [Fact]
        public void TheDelegateGetsTheLibrarysNumbersUnchanged()
        {
            var reports = new List<(int, int)>();
            Rescale.Resize(Small, 10, 10, new byte[1200], 20, 20, -0.5f, (step, total) => { reports.Add((step, total)); return false; });
            Assert.Equal(Enumerable.Range(0, SmallSteps).Select(s => (s, 100)), reports);

            var e = Example.Flat();
            reports.Clear();
            e.MergeToFile(25, 10, scratch.File("numbers.rad"), (step, total) => { reports.Add((step, total)); return false; });
            Assert.Equal(Enumerable.Range(0, 125).Select(i => (2 * i, 3)), reports);
        }

        [Fact]
        public void FractionsCountTheStepsOfEachCall()
        {
            // Resize: rows then columns; the last column is step 30 of 30.
            var resize = new Recorder();
            Rescale.Resize(Small, 10, 10, 20, 20, -0.5f, resize);
            Assert.Equal(Enumerable.Range(1, SmallSteps).Select(s => s / (double)SmallSteps), resize.Values);

            // Merge: pixel p done is (p + 1) / 250; the last report is pixel
            // 248, so completion adds the 1.
            var e = Example.Flat();
            var merge = new Recorder();
            ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, scratch.File("fractions.rad"), merge);
            var expected = Enumerable.Range(0, 125).Select(i => (2 * i + 1) / 250.0).Append(1.0);
            Assert.Equal(expected, merge.Values);
        }

        [Fact]
        public void ReturningTrueCancels()
        {
            int calls = 0;
            var target = Enumerable.Repeat((byte)0xA5, 20 * 20 * 3).ToArray();
            bool completed = Rescale.Resize(Small, 10, 10, target, 20, 20, -0.5f, (s, t) => ++calls == 3);
            Assert.False(completed);
            Assert.Equal(3, calls);
            Assert.All(target, v => Assert.Equal(0xA5, v));  // stopped in the row pass

            var e = Example.Worked();
            string path = scratch.File("cancelled.rad");
            Assert.False(e.MergeToFile(2, 1, path, (s, t) => true));
            Assert.False(File.Exists(path));
        }

        [Fact]
        public void ATokenCancelledDuringTheCallStopsItAtTheNextReport()
        {
            using var source = new CancellationTokenSource();
            var recorder = new Recorder { OnReport = count => { if (count == 3) source.Cancel(); } };
            var target = Enumerable.Repeat((byte)0xA5, 20 * 20 * 3).ToArray();
            var thrown = Assert.Throws<OperationCanceledException>(
                () => Rescale.Resize(Small, 10, 10, target, 20, 20, -0.5f, recorder, source.Token));
            Assert.Equal(source.Token, thrown.CancellationToken);
            Assert.Equal(3, recorder.Values.Count);
            Assert.All(target, v => Assert.Equal(0xA5, v));

            var e = Example.Flat();
            string path = scratch.File("token.rad");
            using var mergeSource = new CancellationTokenSource();
            var merge = new Recorder { OnReport = count => { if (count == 10) mergeSource.Cancel(); } };
            Assert.Throws<OperationCanceledException>(() => ApplyResponse.MergeToFile(
                e.Images, e.Weights, e.Curves, e.Inverse, 25, 10, path, merge, mergeSource.Token));
            Assert.False(File.Exists(path));
        }

        [Fact]
        public void AnAlreadyCancelledTokenStopsBeforeTheLibraryIsCalled()
        {
            var e = Example.Worked();
            string path = scratch.File("never.rad");
            File.WriteAllText(path, "left alone");
            var recorder = new Recorder();
            Assert.Throws<OperationCanceledException>(() => ApplyResponse.MergeToFile(
                e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path, recorder, new CancellationToken(true)));
            Assert.Equal("left alone", File.ReadAllText(path));
            Assert.Empty(recorder.Values);
        }

        private sealed class Boom : Exception
        {
            public Boom() : base("from the progress function") { }
        }

        [Fact]
        public void AnExceptionInTheProgressFunctionCancelsAndIsThrownAgain()
        {
            var e = Example.Worked();
            string path = scratch.File("thrown.rad");
            int calls = 0;
            Assert.Throws<Boom>(() => e.MergeToFile(2, 1, path, (s, t) => { ++calls; throw new Boom(); }));
            Assert.Equal(1, calls);
            Assert.False(File.Exists(path));

            var throwing = new Recorder { OnReport = _ => throw new Boom() };
            Assert.Throws<Boom>(() => Rescale.Resize(Small, 10, 10, 20, 20, -0.5f, throwing));
            Assert.Single(throwing.Values);
            Assert.Throws<Boom>(() => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path, throwing));
            Assert.False(File.Exists(path));

            // The binding is usable again afterwards.
            ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path);
            Assert.Equal(24, new FileInfo(path).Length);
        }

        // A long call whose progress forces full collections: the delegate and
        // the pinned buffers must survive, and the result must be that of a
        // call without collections.
        [Fact]
        public void FullCollectionsDuringALongCallChangeNothing()
        {
            const int sw = 640, sh = 480, tw = 1280, th = 960;
            var random = new Random(11);
            var source = new byte[sw * sh * 3];
            random.NextBytes(source);
            byte[] plain = Rescale.Resize(source, sw, sh, tw, th);

            static void Collect()
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
                GC.Collect();
            }
            int collections = 0;
            var collected = new byte[tw * th * 3];
            Assert.True(Rescale.Resize(source, sw, sh, collected, tw, th, -0.5f, (s, t) => { Collect(); ++collections; return false; }));
            Assert.True(collections > 100);
            Assert.Equal(plain, collected);

            var recorder = new Recorder { OnReport = _ => Collect() };
            Assert.Equal(plain, Rescale.Resize(source, sw, sh, tw, th, -0.5f, recorder));

            // The declarations themselves, with the binding's one static
            // callback: nothing is allocated for the call, so nothing can be
            // collected under it.
            var target = new byte[tw * th * 3];
            int reports = 0;
            using (ProgressScope scope = ProgressScope.Begin((step, total) => { Collect(); ++reports; return false; }, null,
                                                             default, ReportPlan.ForResize(sw, sh, tw), false))
            {
                unsafe
                {
                    fixed (byte* s = source)
                    fixed (byte* t = target)
                        NativeMethods.RunRescale_Byte(-0.5f, s, t, sw, sh, tw, th, scope.Callback);
                }
                Assert.True(scope.Finish("the resize"));
            }
            Assert.True(reports > 100);
            Assert.Equal(plain, target);
        }
    }
}
