-- Source of "RGS37.sqlite": codes of the Dutch reference chart of accounts
-- (Referentie Grootboekschema, RGS) version 3.7 with a description and a short
-- description. The RGS statement describes a code by its level-3 or level-2
-- group; the RGS code editor shows the codes as a tree.
--
-- Origin: a small excerpt written by hand for Tallyrin from the published RGS
-- structure (the main balance-sheet and profit-and-loss groups, with a few
-- codes of levels 4 and 5); descriptions in our own wording. It is not the
-- official file: replace it with the full RGS 3.7 list from
-- referentiegrootboekschema.nl.
--
-- The rows are in tree order: every code is followed directly by the codes
-- below it. The editor derives the tree from this order and the levels alone.

CREATE TABLE RGScodes (Referentiecode TEXT, Nivo INTEGER, Omschrijving TEXT, "Omschrijving(verkort)" TEXT, "D/C" TEXT);

INSERT INTO RGScodes (Referentiecode, Nivo, Omschrijving, "Omschrijving(verkort)", "D/C") VALUES
  ('B', 1, 'Balans', 'Balans', 'D'),
  ('BIva', 2, 'Immateriële vaste activa', 'Immateriële vaste activa', 'D'),
  ('BMva', 2, 'Materiële vaste activa', 'Materiële vaste activa', 'D'),
  ('BFva', 2, 'Financiële vaste activa', 'Financiële vaste activa', 'D'),
  ('BVrd', 2, 'Voorraden', 'Voorraden', 'D'),
  ('BVor', 2, 'Vorderingen', 'Vorderingen', 'D'),
  ('BVorDeb', 3, 'Vorderingen op handelsdebiteuren', 'Handelsdebiteuren', 'D'),
  ('BVorDebHad', 4, 'Handelsdebiteuren nominaal', 'Debiteuren nominaal', 'D'),
  ('BVorDebHdv', 4, 'Voorziening voor oninbare handelsdebiteuren', 'Voorziening debiteuren', 'C'),
  ('BEff', 2, 'Effecten', 'Effecten', 'D'),
  ('BLim', 2, 'Liquide middelen', 'Liquide middelen', 'D'),
  ('BLimKas', 3, 'Kasmiddelen', 'Kasmiddelen', 'D'),
  ('BLimKasKas', 4, 'Kas', 'Kas', 'D'),
  ('BLimBan', 3, 'Tegoeden op bankgirorekeningen', 'Banktegoeden', 'D'),
  ('BLimBanRba', 4, 'Rekening-courant bank', 'Rekening-courant bank', 'D'),
  ('BLimBanRbaBg1', 5, 'Rekening-courant bank groep 1', 'Bank groep 1', 'D'),
  ('BLimBanDep', 4, 'Depositorekening', 'Deposito', 'D'),
  ('BEiv', 2, 'Eigen vermogen', 'Eigen vermogen', 'C'),
  ('BVrz', 2, 'Voorzieningen', 'Voorzieningen', 'C'),
  ('BLas', 2, 'Langlopende schulden', 'Langlopende schulden', 'C'),
  ('BSch', 2, 'Kortlopende schulden', 'Kortlopende schulden', 'C'),
  ('BSchCre', 3, 'Schulden aan handelscrediteuren', 'Handelscrediteuren', 'C'),
  ('BSchCreHac', 4, 'Handelscrediteuren nominaal', 'Crediteuren nominaal', 'C'),
  ('BSchCreHacBg1', 5, 'Handelscrediteuren nominaal groep 1', 'Crediteuren groep 1', 'C'),
  ('W', 1, 'Winst- en verliesrekening', 'Winst- en verliesrekening', 'C'),
  ('WOmz', 2, 'Netto-omzet', 'Netto-omzet', 'C'),
  ('WPer', 2, 'Personeelskosten', 'Personeelskosten', 'D'),
  ('WAfs', 2, 'Afschrijvingen', 'Afschrijvingen', 'D'),
  ('WBed', 2, 'Overige bedrijfskosten', 'Overige bedrijfskosten', 'D'),
  ('WFbe', 2, 'Financiële baten en lasten', 'Financiële baten en lasten', 'D');

-- Read by the RGS statement, which matches codes per level.
CREATE INDEX idx_rgs_nivo_ref ON RGScodes (Nivo, Referentiecode);
