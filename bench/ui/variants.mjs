// The builds a page benchmark compares in one run: KELVATRO_BENCH_HOSTS="before=/path/kelvatro-test-host,
// after=/other/kelvatro-test-host" names each build's test host with a label; without it the one host
// of KELVATRO_TEST_HOST, unlabelled. The figures of each are reported apart, then side by side.
export function benchVariants() {
  const variants = (process.env.KELVATRO_BENCH_HOSTS ?? '')
    .split(',')
    .filter((entry) => entry !== '')
    .map((entry) => ({ label: entry.slice(0, entry.indexOf('=')), binary: entry.slice(entry.indexOf('=') + 1) }));
  return variants.length > 0 ? variants : [{ label: '', binary: undefined }];
}

// A report's title with the build's label, when there is one.
export const labelled = (title, label) => (label === '' ? title : `${title}, ${label}`);
