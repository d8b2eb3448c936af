// Wrong lengths and sizes are refused before anything reaches the
// libraries, each naming a parameter of the method that threw.
using System;
using System.Collections.Generic;
using System.IO;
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
            object[] Case(string name, string parameter, Action<string> merge) => new object[] { name, parameter, merge };
            yield return Case("short weights", "weights",
                              p => ApplyResponse.MergeToFile(e.Images, new float[255], e.Curves, e.Inverse, 2, 1, p));
            yield return Case("tables shorter than the weights", "responseCurves",
                              p => ApplyResponse.MergeToFile(e.Images, new float[300], e.Curves, e.Inverse, 2, 1, p));
            yield return Case("the second table short", "responseCurves",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, new[] { e.Curves[0], new float[255], e.Curves[2] },
                                                             e.Inverse, 2, 1, p));
            yield return Case("two tables", "responseCurves",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, new[] { e.Curves[0], e.Curves[1] },
                                                             e.Inverse, 2, 1, p));
            yield return Case("one inverse exposure for two images", "inverseExposures",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, new float[] { 1 }, 2, 1, p));
            yield return Case("three inverse exposures for two images", "inverseExposures",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, new float[] { 1, 2, 4 }, 2, 1, p));
            yield return Case("one inverse exposure for no image", "inverseExposures",
                              p => ApplyResponse.MergeToFile(Array.Empty<byte[]>(), e.Weights, e.Curves, new float[] { 1 }, 2, 1, p));
            yield return Case("images smaller than width x height", "images",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 3, 1, p, new Recorder()));
            yield return Case("a negative width", "width",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, -2, 1, p));
            yield return Case("a negative height, (step, total) form", "height",
                              p => ApplyResponse.MergeToFile(e.ImageMemory, e.Weights, e.CurveMemory, e.Inverse, 2, -1, p, (s, t) => false));
            yield return Case("an image of 2^31 elements", "width",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 65536, 10923, p));
            yield return Case("a null image", "images",
                              p => ApplyResponse.MergeToFile(new[] { e.Images[0], null! }, e.Weights, e.Curves, e.Inverse, 2, 1, p));
            yield return Case("a null table", "responseCurves",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, new[] { e.Curves[0], null!, e.Curves[2] }, e.Inverse, 2, 1, p));
            yield return Case("a null path", "outputPath",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, null!));
            yield return Case("an empty path", "outputPath",
                              p => ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, ""));
            yield return Case("in memory, a negative width", "width",
                              p => ApplyResponse.Merge(e.Images, e.Weights, e.Curves, e.Inverse, -2, 1));
            yield return Case("in memory, null weights", "weights",
                              p => ApplyResponse.Merge(e.Images, null!, e.Curves, e.Inverse, 2, 1));
        }

        [Theory]
        [MemberData(nameof(BadMerges))]
        public void ABadMergeIsRefusedNamingItsParameterAndWritesNothing(string name, string parameter, Action<string> merge)
        {
            string path = scratch.File(name + ".rad");
            var thrown = Assert.ThrowsAny<ArgumentException>(() => merge(path));
            Assert.Equal(parameter, thrown.ParamName);
            Assert.False(File.Exists(path), name);
        }

        public static IEnumerable<object[]> BadResizes()
        {
            object[] Case(string name, string parameter, Action resize) => new object[] { name, parameter, resize };
            yield return Case("a source shorter than its size", "source",
                              () => Rescale.Resize(new byte[11], 2, 2, new byte[12], 2, 2));
            yield return Case("a target shorter than its size", "target",
                              () => Rescale.Resize(new byte[12], 2, 2, new byte[11], 2, 2, -0.5f, (s, t) => false));
            yield return Case("a negative source width", "sourceWidth",
                              () => Rescale.Resize(new byte[12], -2, 2, new byte[12], 2, 2));
            yield return Case("a negative source height", "sourceHeight",
                              () => Rescale.Resize(new byte[12], 2, -2, 2, 2));
            yield return Case("a negative target width, array form", "targetWidth",
                              () => Rescale.Resize(new byte[12], 2, 2, -1, 2));
            yield return Case("a negative target height, array form", "targetHeight",
                              () => Rescale.Resize(new byte[12], 2, 2, 2, -1));
            yield return Case("a result of 2^31 elements, array form", "targetWidth",
                              () => Rescale.Resize(new byte[12], 2, 2, 65536, 32768));
            yield return Case("an intermediate image of 2^31 elements", "targetWidth",
                              () => Rescale.Resize(new byte[3 * 40000], 1, 40000, 17896, 1));
            yield return Case("a null source", "source", () => Rescale.Resize(null!, 2, 2, 2, 2));
            yield return Case("a radiance target shorter than its size", "target",
                              () => Rescale.ResizeRadianceFile("x.rad", 2, 2, new float[11], 2, 2));
            yield return Case("a negative radiance size", "sourceWidth",
                              () => Rescale.ResizeRadianceFile("x.rad", -2, 2, 4, 4));
            yield return Case("a null radiance path", "sourcePath",
                              () => Rescale.ResizeRadianceFile(null!, 2, 2, 4, 4));
            yield return Case("a radiance path with a NUL", "sourcePath",
                              () => Rescale.ResizeRadianceFile("x\0.rad", 2, 2, new float[48], 4, 4, -0.5f, (s, t) => false));
            yield return Case("a radiance image in memory shorter than its size", "source",
                              () => Rescale.ResizeRadiance(new float[11], 2, 2, 4, 4));
            yield return Case("a negative result height in memory", "targetHeight",
                              () => Rescale.ResizeRadiance(new float[12], 2, 2, 4, -4));
        }

        [Theory]
        [MemberData(nameof(BadResizes))]
        public void ABadResizeIsRefusedNamingItsParameter(string name, string parameter, Action resize)
        {
            var thrown = Assert.ThrowsAny<ArgumentException>(resize);
            Assert.True(parameter == thrown.ParamName, name + " named " + thrown.ParamName);
        }
    }
}
