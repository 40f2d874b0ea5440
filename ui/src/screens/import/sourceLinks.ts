// The help pages the format table links to, one per supported layout: each source's own public page
// on exporting its prices. Opened in the system browser, never in the window.
export type LinkedSource = 'sbi' | 'rakuten' | 'yahoo' | 'investing' | 'yahooUs';

export const SOURCE_LINKS: Readonly<Record<LinkedSource, string>> = {
  sbi: 'https://go.sbisec.co.jp/lp/lp_hyper_sbi2_211112.html',
  rakuten: 'https://marketspeed.jp/ms2/onlinehelp/',
  yahoo: 'https://support.yahoo-net.jp/PccFinance/s/article/H000011395',
  investing: 'https://www.investing.com/equities/',
  yahooUs: 'https://finance.yahoo.com/about/plans/select-plan/',
};
