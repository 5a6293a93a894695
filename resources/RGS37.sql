-- Source of "RGS37.sqlite": codes of the Dutch reference chart of accounts
-- (Referentie Grootboekschema, RGS) version 3.7 with a short description, used
-- to describe an RGS code by its level-3 or level-2 group.
--
-- Origin: a small excerpt written by hand for Tallyrin from the published RGS
-- structure (levels 1 to 3 of the main balance-sheet and profit-and-loss
-- groups); descriptions in our own short wording. It is not the official file:
-- replace it with the full RGS 3.7 list from referentiegrootboekschema.nl.

CREATE TABLE RGScodes (Referentiecode TEXT, Nivo INTEGER, "Omschrijving(verkort)" TEXT, "D/C" TEXT);

INSERT INTO RGScodes (Referentiecode, Nivo, "Omschrijving(verkort)", "D/C") VALUES
  ('B', 1, 'Balans', 'D'),
  ('BIva', 2, 'Immateriële vaste activa', 'D'),
  ('BMva', 2, 'Materiële vaste activa', 'D'),
  ('BFva', 2, 'Financiële vaste activa', 'D'),
  ('BVrd', 2, 'Voorraden', 'D'),
  ('BVor', 2, 'Vorderingen', 'D'),
  ('BVorDeb', 3, 'Handelsdebiteuren', 'D'),
  ('BEff', 2, 'Effecten', 'D'),
  ('BLim', 2, 'Liquide middelen', 'D'),
  ('BLimKas', 3, 'Kasmiddelen', 'D'),
  ('BLimBan', 3, 'Banktegoeden', 'D'),
  ('BEiv', 2, 'Eigen vermogen', 'C'),
  ('BVrz', 2, 'Voorzieningen', 'C'),
  ('BLas', 2, 'Langlopende schulden', 'C'),
  ('BSch', 2, 'Kortlopende schulden', 'C'),
  ('BSchCre', 3, 'Handelscrediteuren', 'C'),
  ('W', 1, 'Winst- en verliesrekening', 'C'),
  ('WOmz', 2, 'Netto-omzet', 'C'),
  ('WPer', 2, 'Personeelskosten', 'D'),
  ('WAfs', 2, 'Afschrijvingen', 'D'),
  ('WBed', 2, 'Overige bedrijfskosten', 'D'),
  ('WFbe', 2, 'Financiële baten en lasten', 'D');

-- Read by the RGS statement, which matches codes per level.
CREATE INDEX idx_rgs_nivo_ref ON RGScodes (Nivo, Referentiecode);
