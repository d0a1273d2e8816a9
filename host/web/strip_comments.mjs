// Copies one of the page's files into the build without what only its
// readers need: the lines that are nothing but a // comment (JavaScript),
// the /* */ comments (CSS), and the indentation of every line. The line
// ends stay, so JavaScript's statements end where they ended; none of the
// page's files has a template literal whose lines' indentation counts, or
// a comment marker inside a string at the start of a line.
//
//   node strip_comments.mjs SOURCE OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';

const [source, output] = process.argv.slice(2);
let text = readFileSync(source, 'utf8');
if (source.endsWith('.css')) text = text.replace(/\/\*[\s\S]*?\*\//g, '');
const lines = text.split('\n').map((l) => l.trim()).filter((l) => l !== '' && !(source.endsWith('.js') && l.startsWith('//')));
writeFileSync(output, lines.join('\n') + '\n');
