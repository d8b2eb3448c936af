// File names a narrow path may not spell: the host's merge written under
// each name, and the host's radiance file resized from a copy under each
// name, compared bit for bit with the host's results. Shared by the xunit
// tests (Linux: UTF-8) and by the host-check program, which runs them under
// Wine (code page 1252: the Latin-1 names pass as they are, the others take
// the binding's short-name or scratch-file routes).
using System;
using System.IO;
using System.Linq;

namespace Quorvel.Tests
{
    internal static class PathCases
    {
        public const string MergeCase = "merge_photo.f32";
        public const string RadianceCase = "single_photo_50x31.f32";

        /// <summary>A folder and a file name under the scratch folder.</summary>
        public static readonly (string Folder, string File)[] Names =
        {
            ("plain", "caf\u00e9 cr\u00e8me"),                     // Latin-1
            ("plain", "\u65e5\u672c\u8a9e"),                        // CJK
            ("plain", "film \U0001F39E"),                          // emoji, a surrogate pair
            ("\u5199\u771f", "plain"),                              // a CJK folder
            ("\U0001F4F7 \u5199\u771f", "\u65e5\u672c\u8a9e \u00e9"),  // all of them
        };

        private static string Line(string results, string name)
        {
            return HostCases.Lines(results).First(line => line.Split(' ')[1] == name);
        }

        /// <summary>Null when both calls agree with the host and leave no scratch file; else what went wrong.</summary>
        public static string? Repeat(string results, string scratch, string folder, string file)
        {
            string dir = Path.Combine(scratch, folder);
            Directory.CreateDirectory(dir);
            string output = Path.Combine(dir, file + ".rad");
            string? difference = HostCases.Repeat(results, Line(results, MergeCase), dir, outputPath: output);
            if (difference != null) return difference + " into " + output;

            string radiance = Line(results, RadianceCase);
            string source = Path.Combine(dir, file + " source.rad");
            File.Copy(Path.Combine(results, radiance.Split(' ')[2]), source, true);
            difference = HostCases.Repeat(results, radiance, dir, sourcePath: source);
            if (difference != null) return difference + " from " + source;

            string[] left = Directory.GetFiles(dir, ".quorvel-*");
            return left.Length == 0 ? null : "a scratch file was left behind: " + left[0];
        }
    }
}
