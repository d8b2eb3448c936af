// Wrong lengths and sizes are refused before anything reaches the libraries.
using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using Xunit;

namespace Quorvel.Tests
{
    public sealed class ArgumentTests : IClassFixture<Scratch>
    {
        private readonly Scratch scratch;

        public ArgumentTests(Scratch scratch) { this.scratch = scratch; }

        public static IEnumerable<object[]> BadMerges()
        {
            var e = Example.Worked();
            var none = new Recorder();
            object[] Case(string name, Action<string> merge) => new object[] { name, merge };
            yield return Case("short weights", p => ApplyResponse.Merge(e.Images, new float[255], e.Curves, e.Inverse, 2, 1, p));
            yield return Case("tables shorter than the weights",
                              p => ApplyResponse.Merge(e.Images, new float[300], e.Curves, e.Inverse, 2, 1, p));
            yield return Case("two tables", p => ApplyResponse.Merge(e.Images, e.Weights, new[] { e.Curves[0], e.Curves[1] },
                                                                     e.Inverse, 2, 1, p));
            yield return Case("one inverse exposure for two images",
                              p => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, new float[1], 2, 1, p));
            yield return Case("images smaller than width x height",
                              p => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, 3, 1, p, none));
            yield return Case("a negative size", p => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, -2, 1, p));
            yield return Case("async, short weights",
                              p => ApplyResponse.MergeAsync(e.Images, new float[255], e.Curves, e.Inverse, 2, 1, p));
        }

        [Theory]
        [MemberData(nameof(BadMerges))]
        public void ABadMergeIsRefusedAndWritesNothing(string name, Action<string> merge)
        {
            string path = scratch.File(name + ".rad");
            Assert.ThrowsAny<ArgumentException>(() => merge(path));
            Assert.False(File.Exists(path), name);
        }

        public static IEnumerable<object[]> BadResizes()
        {
            object[] Case(string name, Action resize) => new object[] { name, resize };
            var none = new Recorder();
            yield return Case("a source shorter than its size",
                              () => Rescale.Resize(new byte[11], 2, 2, new byte[12], 2, 2));
            yield return Case("a target shorter than its size",
                              () => Rescale.Resize(new byte[12], 2, 2, new byte[11], 2, 2, -0.5f, none, CancellationToken.None));
            yield return Case("a target of 2^31 elements", () => Rescale.Resize(new byte[12], 2, 2, 65536, 32768));
            yield return Case("an intermediate image of 2^31 elements",
                              () => Rescale.Resize(new byte[3 * 40000], 1, 40000, 17896, 1));
            yield return Case("a negative size", () => Rescale.Resize(new byte[12], 2, 2, -1, 2));
            yield return Case("a radiance target shorter than its size",
                              () => Rescale.ResizeRadiance("x.rad", 2, 2, new float[11], 2, 2));
            yield return Case("async, a source shorter than its size",
                              () => Rescale.ResizeAsync(new byte[11], 2, 2, 4, 4));
            yield return Case("async, a negative radiance size",
                              () => Rescale.ResizeRadianceAsync("x.rad", -2, 2, 4, 4));
        }

        [Theory]
        [MemberData(nameof(BadResizes))]
        public void ABadResizeIsRefused(string name, Action resize)
        {
            Assert.False(string.IsNullOrEmpty(name));
            Assert.ThrowsAny<ArgumentException>(resize);
        }
    }
}
