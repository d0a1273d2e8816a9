// Figure files made for the tests: three large figures of 2100 points
// each (the most a figure holds), all points well inside 349 of the
// origin, with lines of every slope and single points among them.
const MAX_POINTS = 2100;

function figureText(points) {
  return points.map(([x, y, z, pen]) => `${Math.round(x)},${Math.round(y)},${Math.round(z)},${pen}`).join('\n') + '\n';
}

// A torus of 42 rings of 50 points, each ring a stroke of its own colour.
export function torus() {
  const points = [];
  for (let ring = 0; ring < 42; ++ring) {
    const u = (ring / 42) * 2 * Math.PI;
    for (let k = 0; k < 50; ++k) {
      const v = (k / 49) * 2 * Math.PI;
      const r = 120 + 50 * Math.cos(v);
      points.push([r * Math.cos(u), 50 * Math.sin(v), r * Math.sin(u), k === 0 ? 0 : 1 + (ring % 15)]);
    }
  }
  return figureText(points.slice(0, MAX_POINTS));
}

// One spiral round a sphere of radius 170, its colour changing as it goes.
export function spiralSphere() {
  const points = [];
  for (let i = 0; i < MAX_POINTS; ++i) {
    const t = i / (MAX_POINTS - 1);
    const polar = Math.acos(1 - 2 * t);
    const around = i * 0.35;
    points.push([170 * Math.sin(polar) * Math.cos(around), 170 * Math.cos(polar),
                 170 * Math.sin(polar) * Math.sin(around), i === 0 ? 0 : 1 + (Math.floor(i / 140) % 15)]);
  }
  return figureText(points);
}

// A trefoil knot drawn as a line, every seventh point a single point off it.
export function knotWithStars() {
  const points = [];
  for (let i = 0; i < MAX_POINTS; ++i) {
    const t = (i / MAX_POINTS) * 2 * Math.PI;
    const x = 60 * (Math.sin(t) + 2 * Math.sin(2 * t));
    const y = 60 * (Math.cos(t) - 2 * Math.cos(2 * t));
    const z = -60 * Math.sin(3 * t);
    if (i % 7 === 6) points.push([x * 1.25, y * 1.25, z + 40, -(1 + (i % 15))]);
    else points.push([x, y, z, i === 0 ? 0 : 9 + (i % 7)]);
  }
  return figureText(points);
}
